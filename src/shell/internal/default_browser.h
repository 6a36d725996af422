#pragma once
// Hands a URL to the system's default handler (browser, mail or phone app).
#include <string>

#include "common/result.h"

namespace corvelle::shell {

Status open_with_default_handler(const std::string& url);

}  // namespace corvelle::shell
