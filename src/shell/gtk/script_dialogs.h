#pragma once
// The page's alert and confirm, drawn by the shell as the launcher's own
// dialogs: the launcher's name as title, the buttons in the page's language,
// Escape cancels and Enter confirms.
#include <webkit2/webkit2.h>

#include <string>

namespace corvelle::shell {

// `content` is the user content manager of `view`, through which the page
// tells its language. Prompts and leave-page confirmations keep WebKit's own
// dialogs.
void draw_script_dialogs(WebKitWebView* view, WebKitUserContentManager* content, std::string title);

}  // namespace corvelle::shell
