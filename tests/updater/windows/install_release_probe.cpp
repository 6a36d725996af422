// A launcher stand-in for the hand-off test: hands the release in
// CORVELLE_PROBE_RELEASE to install_release as the self-updater does, with a
// clean-up that creates CORVELLE_STANDIN_CLEANUP_MARKER. install_release ends
// the process with 0 on success; returning means it failed (status 3).
// CORVELLE_PROBE_SYSTEMROOT, when set, becomes this process's SYSTEMROOT:
// Wine gives every new process its own SYSTEMROOT, whatever the parent had.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "updater/internal/install_release.h"

int main() {
  using namespace corvelle::updater;
  const wchar_t* release_file = _wgetenv(L"CORVELLE_PROBE_RELEASE");
  const wchar_t* marker = _wgetenv(L"CORVELLE_STANDIN_CLEANUP_MARKER");
  if (release_file == nullptr || marker == nullptr) return 2;
  if (const wchar_t* system_root = _wgetenv(L"CORVELLE_PROBE_SYSTEMROOT")) {
    _wputenv_s(L"SYSTEMROOT", system_root);
  }
  std::ifstream in(release_file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

  UpdaterSettings settings;
  settings.current_version = "2.0.0";
  settings.product_name = "Corvelle Launcher";
  settings.before_exit = [marker] { std::ofstream(marker) << "cleaned up"; };
  auto document = parse_update_document(R"({"version":"2.0.1","url":"http://127.0.0.1/x","signature":"s"})");
  if (!document) return 4;
  const FoundUpdate update{*document, {"http://127.0.0.1/x", "s"}};
  const corvelle::Status installed = install_release(settings, update, std::as_bytes(std::span(bytes)));
  std::printf("%s\n", installed ? "returned" : installed.error().c_str());
  return 3;
}
