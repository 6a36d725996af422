#include "shell/internal/default_browser.h"
#include "platform/process.h"

namespace corvelle::shell {

// xdg-open picks the desktop's handler for the scheme; the URL travels as one
// argument, never through a shell.
Status open_with_default_handler(const std::string& url) {
  return platform::start_detached_from_path("xdg-open", {url});
}

}  // namespace corvelle::shell
