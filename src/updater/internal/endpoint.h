#pragma once
// The update endpoint: its placeholders and the transport it may use.
#include <string>
#include <string_view>

#include "common/result.h"
#include "updater/update_target.h"

namespace corvelle::updater {

inline constexpr const char* kInsecureEndpoint =
    "The configured updater endpoint must use a secure protocol like `https`.";

enum class InsecureTransport { Refuse, Allow };

// Refuses a non-https endpoint unless plain transport is explicitly allowed.
Status check_endpoint_transport(std::string_view url, InsecureTransport policy);

// Percent-encodes control characters, DEL, '+' and every byte above 127: a
// version's build metadata must survive a query string.
std::string percent_encode_version(std::string_view version);

// Replaces {{current_version}}, {{target}}, {{arch}} and {{bundle_type}}, both
// written plainly and percent-encoded ("%7B%7Btarget%7D%7D").
std::string expand_endpoint(std::string_view url, std::string_view current_version,
                            const UpdateTarget& target);

}  // namespace corvelle::updater
