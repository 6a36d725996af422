#pragma once
// The native side of the command bridge for one web view: receives the
// page's calls as script messages, tells the local origin from any other, and
// answers on the GTK main thread whichever thread the answer comes from.
#include <string>

#include <webkit2/webkit2.h>

#include "shell/gtk/glib_ptr.h"
#include "shell/shell_config.h"
#include "shell/window_shell.h"

namespace corvelle::shell {

// A user content manager carrying the bridge script, the link click handler
// and the message handler that forwards calls to `calls`. `view_of` must give
// the web view that owns the manager when a message arrives.
GObjectPtr<WebKitUserContentManager> create_bridged_content_manager(const ShellConfig& config,
                                                                    CallSink& calls, std::string window_label,
                                                                    WebKitWebView** view_of);

}  // namespace corvelle::shell
