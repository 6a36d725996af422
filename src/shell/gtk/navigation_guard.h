#pragma once
// Keeps a launcher window on the launcher's own page.
#include <webkit2/webkit2.h>

namespace corvelle::shell {

// A top-level navigation away from the local origin (a plain link, a script
// assigning location, a WebDriver "navigate to") is stopped before the other
// page replaces the launcher's, and a request for a new window (window.open,
// target="_blank" the click handler did not take, a middle click) opens
// none. Either way the address goes to the link opener's rules: the system
// browser for http and https, nothing for the rest. A navigation to an
// about: address but about:srcdoc is refused in every frame, before its
// document replaces any (the page is not loaded again). Frames inside the
// page are otherwise left alone: they cannot take the window away.
void keep_navigation_local(WebKitWebView* view);

}  // namespace corvelle::shell
