// The journaled exchange stopped after every one of its steps, as a crash or
// a power loss can leave it: settling must always end with the new content
// in `second`, nothing lost, and nothing left aside.
#include "installer/internal/exchange_recovery.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

namespace corvelle::installer {
namespace {

using enum ExchangePath;

// What each path holds; a missing key is a path that does not exist.
using Disk = std::map<ExchangePath, std::string>;

void rename_on(Disk& disk, ExchangePath from, ExchangePath to) {
  ASSERT_TRUE(disk.count(from)) << "rename from a missing path";
  ASSERT_FALSE(disk.count(to)) << "rename over an existing path";
  disk[to] = disk[from];
  disk.erase(from);
}

// The protocol's renames, in order (the journal is written before them).
constexpr ExchangeMove kProtocol[] = {{Second, Aside}, {First, Second}, {Aside, First}};

Disk after_steps(int steps) {
  Disk disk{{First, "new release"}, {Second, "old release"}};
  for (int i = 0; i < steps; ++i) rename_on(disk, kProtocol[i].from, kProtocol[i].to);
  return disk;
}

ExchangeState state_of(const Disk& disk) {
  return {disk.count(First) > 0, disk.count(Second) > 0, disk.count(Aside) > 0};
}

TEST(ExchangeRecovery, EveryCrashPointSettlesToAWholeState) {
  for (int steps = 0; steps <= 3; ++steps) {
    SCOPED_TRACE("stopped after " + std::to_string(steps) + " renames");
    Disk disk = after_steps(steps);
    for (const ExchangeMove& move : moves_to_settle_exchange(state_of(disk)))
      rename_on(disk, move.from, move.to);
    EXPECT_FALSE(disk.count(Aside));
    if (steps == 0) {
      // Nothing had moved: the exchange never happened, and nothing is lost.
      EXPECT_EQ(disk, (Disk{{First, "new release"}, {Second, "old release"}}));
    } else {
      // Once anything had moved the exchange is carried through.
      EXPECT_EQ(disk, (Disk{{First, "old release"}, {Second, "new release"}}));
    }
  }
}

TEST(ExchangeRecovery, StatesOutsideTheProtocolPutTheOldContentBack) {
  // The new content vanished after step 1 (removed by hand): the old one returns.
  EXPECT_EQ(moves_to_settle_exchange({false, false, true}), (std::vector<ExchangeMove>{{Aside, Second}}));
  // Nothing aside: nothing of ours to move, whatever else is there.
  EXPECT_TRUE(moves_to_settle_exchange({true, false, false}).empty());
  EXPECT_TRUE(moves_to_settle_exchange({false, false, false}).empty());
  // An aside beside two whole paths is left for the caller's clean-up.
  EXPECT_TRUE(moves_to_settle_exchange({true, true, true}).empty());
}

}  // namespace
}  // namespace corvelle::installer
