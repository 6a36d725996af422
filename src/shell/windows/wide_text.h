#pragma once
// The program's text is UTF-8; Windows speaks UTF-16. The shell uses the
// platform layer's conversions.
#include "platform/windows/wide_text.h"

namespace corvelle::shell {

using platform::utf8_from_wide;
using platform::wide_from_utf8;

}  // namespace corvelle::shell
