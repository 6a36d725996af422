#pragma once
// Where folders cannot be swapped in one step (Windows), exchange_paths
// swaps `first` and `second` by three renames through an aside path, after a
// journal naming the exchange has reached the disk:
//   0. journal written and flushed
//   1. second -> aside
//   2. first  -> second
//   3. aside  -> first
//   4. journal removed
// A crash or power loss can stop it after any step. The file system keeps
// renames in order, so what is on disk is always one of the states between
// those steps, and which one can be told from which of the three paths
// exist. Recovery finishes the exchange whenever the new content of `second`
// is whole (it always is: `first` was complete before step 0), so a swap
// that began is never lost, and only undoes what cannot be finished.
// Plain code, built and tested on every platform.
#include <vector>

namespace corvelle::installer {

struct ExchangeState {
  bool first_exists = false;
  bool second_exists = false;
  bool aside_exists = false;
};

enum class ExchangePath { First, Second, Aside };

struct ExchangeMove {
  ExchangePath from;
  ExchangePath to;
  bool operator==(const ExchangeMove&) const = default;
};

// The renames that settle an exchange whose journal was found, in order;
// the journal is removed after them. Empty when nothing needs to move:
// before step 1 and after step 3 the paths are as consistent as ever.
std::vector<ExchangeMove> moves_to_settle_exchange(const ExchangeState& state);

}  // namespace corvelle::installer
