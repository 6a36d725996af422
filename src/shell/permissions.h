#pragma once
// Which commands the page may call. Launcher commands (no ':' in the name)
// pass from the local origin; facility commands ("<facility>:<command>") need
// a grant for the calling window; everything else is refused with
// "Command <full name> not allowed by ACL".
#include <string>
#include <string_view>

#include "common/result.h"

namespace corvelle::shell {

enum class CallOrigin { Local, Remote };

struct CallSource {
  std::string window_label;   // "main"
  std::string webview_label;  // "main"
  CallOrigin origin = CallOrigin::Remote;
};

Status check_command_permission(std::string_view full_name, const CallSource& source);

// The link opener's URL scope ("mailto:*", "tel:*", "http://*", "https://*").
// Refusal: "Not allowed to open url " + url.
Status check_url_scope(std::string_view url);

}  // namespace corvelle::shell
