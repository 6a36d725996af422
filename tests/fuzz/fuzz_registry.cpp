// libFuzzer target: any bytes as installed.json and as a game's file index,
// both files a player can edit by hand. A file that is not one is an error
// text; a file that is one reads back the same after being written out.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cpu_budget.h"
#include "library/file_index.h"
#include "library/store.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const corvelle::fuzz::CpuBudget budget;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  if (auto registry = corvelle::library::parse_registry_file(text)) {
    // What the launcher writes it must read back unchanged.
    auto again = corvelle::library::parse_registry_file(corvelle::library::format_registry_file(*registry));
    if (!again || *again != *registry) __builtin_trap();
    // As the bridge writes the answer of get_installed_games: a name that is
    // not UTF-8 reaches the page as U+FFFD.
    (void)corvelle::library::registry_to_json(*registry).dump(-1, ' ', false,
                                                              nlohmann::json::error_handler_t::replace);
  } else if (registry.error().empty()) {
    __builtin_trap();
  }

  if (auto index = corvelle::library::parse_file_index(text)) {
    auto again = corvelle::library::parse_file_index(corvelle::library::format_file_index(*index));
    if (!again || *again != *index) __builtin_trap();
  }
  return 0;
}
