#pragma once
// The window icon as Windows wants it, made from the shared icon pixels.
#include <windows.h>

namespace corvelle::shell {

// A 32-bit icon with its alpha channel, kAppIconSize pixels square; the
// caller owns it (DestroyIcon). Null if GDI refused.
HICON create_app_icon_handle();

}  // namespace corvelle::shell
