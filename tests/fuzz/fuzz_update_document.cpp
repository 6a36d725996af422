// libFuzzer target: any bytes as the update document (launcher/latest.json),
// read as the self-updater reads it: the document, its version against the
// running one, the platform entry for Linux and for Windows. A document that
// is not one is an error text; a version that is read writes out as text
// that reads back as the same version.
#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/semver.h"
#include "cpu_budget.h"
#include "updater/update_document.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const corvelle::fuzz::CpuBudget budget;
  using namespace corvelle::updater;
  using namespace corvelle;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto document = parse_update_document(text);
  if (!document) {
    if (document.error().empty()) __builtin_trap();
    return 0;
  }
  static const SemVer running = *parse_semver("2.0.0");
  (void)is_newer_release(document->version, running);
  auto again = parse_semver(document->version.to_string());
  if (!again || compare_release_order(*again, document->version) != std::strong_ordering::equal)
    __builtin_trap();

  const std::vector<std::vector<std::string>> candidates = {{"linux-x86_64-deb", "linux-x86_64"},
                                                            {"windows-x86_64-nsis", "windows-x86_64"}};
  for (const auto& keys : candidates) {
    auto entry = choose_platform_entry(*document, keys);
    if (!entry && entry.error().empty()) __builtin_trap();
  }
  // The page is shown the document's notes and date.
  (void)document->raw.dump();
  return 0;
}
