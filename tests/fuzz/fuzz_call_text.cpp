// libFuzzer target: any bytes as the text of one call, read the way the
// page's bridge (GTK and WebView2 envelopes) and `corvelle-cli serve` read
// it, then the arguments decoded as the commands decode them. A text that is
// not a call is an error text; nothing crashes, and no text costs memory or
// time out of proportion to its length.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "commands/arguments.h"
#include "commands/call_text.h"
#include "cpu_budget.h"

namespace {

using corvelle::commands::CallArguments;

void decode_like_the_commands(const CallArguments& args) {
  (void)corvelle::commands::decode_string_argument(args.value, "launch_game", "gameId");
  (void)corvelle::commands::decode_manifest_argument(args, "install_game", "manifest");
}

// Positions are reported to the page inside error texts: they must lie in
// the text they point into.
void check_positions(const CallArguments& call, std::string_view text) {
  std::size_t lines = 1;
  for (const char c : text) lines += c == '\n' ? 1 : 0;
  for (const auto& repeated : call.repeated_members) {
    if (repeated.position.line == 0 || repeated.position.line > lines) __builtin_trap();
    if (repeated.position.column > text.size()) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const corvelle::fuzz::CpuBudget budget;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto call = corvelle::commands::read_call_text(text);
  if (!call) {
    if (call.error().empty()) __builtin_trap();  // the page would see an empty error
    return 0;
  }
  check_positions(*call, text);
  // serve: {"id":..,"cmd":..,"args":{..}}; GTK: {"name":..,"args":{..}};
  // WebView2: {"id":..,"call":{"name":..,"args":{..}}}.
  for (const char* pointer : {"/args", "/call/args"}) {
    decode_like_the_commands(corvelle::commands::arguments_at(*call, pointer));
  }
  return 0;
}
