#pragma once
// RFC 3339 date-times ("2026-12-15T13:29:10Z", "2026-12-15T14:29:10.5+01:00").
// The error explains what is wrong, for "invalid value for `pub_date`: ...".
#include <string_view>

#include "common/result.h"

namespace corvelle::updater {

Status check_rfc3339(std::string_view text);

}  // namespace corvelle::updater
