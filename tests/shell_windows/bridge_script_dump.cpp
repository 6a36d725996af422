// Prints the scripts the Windows shell adds to every document, as one JSON
// object {"bridge": ..., "link": ...}, for the transport's test in Chromium
// (bridge-transport/). The scripts are toolkit-free text, so this builds on
// Linux, where the browser runs.
#include <cstdio>

#include <nlohmann/json.hpp>

#include "shell/shell_config.h"
#include "shell/windows/webview2_bridge.h"

int main() {
  auto config = corvelle::shell::build_shell_config();
  if (!config) {
    std::fprintf(stderr, "%s\n", config.error().c_str());
    return 1;
  }
  const nlohmann::json scripts = {{"bridge", corvelle::shell::webview2_bridge_script(*config)},
                                  {"link", corvelle::shell::webview2_link_click_script()}};
  std::printf("%s\n", scripts.dump().c_str());
  return 0;
}
