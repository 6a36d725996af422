#pragma once
#include <string>

#include "common/result.h"

namespace corvelle::testing {

// "ok", or the error text: what a command would answer.
inline std::string status_text(const Status& status) { return status ? "ok" : status.error(); }

}  // namespace corvelle::testing
