#pragma once
// A picture of the page for runs without a screen (scripts/run under Xvfb):
// CORVELLE_SCREENSHOT=PATH saves a PNG of the web view some time after the
// page has loaded (CORVELLE_SCREENSHOT_DELAY_MS, default 3000, so the page's
// own requests can finish); CORVELLE_EXIT_AFTER_SCREENSHOT=1 then ends the
// launcher.
#include <webkit2/webkit2.h>

namespace corvelle::shell {

class WindowShell;

void watch_for_snapshot_request(WebKitWebView* view, WindowShell& shell);

}  // namespace corvelle::shell
