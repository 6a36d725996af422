#include "installer/internal/exchange_recovery.h"

namespace corvelle::installer {

std::vector<ExchangeMove> moves_to_settle_exchange(const ExchangeState& state) {
  using enum ExchangePath;
  const auto [first, second, aside] = state;
  if (!aside) return {};
  // Stopped after step 1: the old content is aside, the new one still first.
  if (first && !second) return {{First, Second}, {Aside, First}};
  // Stopped after step 2: only the old content still has to come back.
  if (!first && second) return {{Aside, First}};
  // Not a state the protocol passes through (something else removed the new
  // content): the old content goes back where it was.
  if (!first && !second) return {{Aside, Second}};
  // Both in place and an aside as well: nothing of ours is out of place.
  return {};
}

}  // namespace corvelle::installer
