// The registry survives a crash at any moment of a save, a save that fails
// part-way, and overlapping changes from threads and from other processes.
#include <gtest/gtest.h>

// POSIX only: kills, file-size limits and forks have no Windows counterpart here.
#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <fstream>
#include <random>
#include <thread>
#include <vector>

#include "library/store.h"
#include "temp_data_home.h"

namespace {

using corvelle::library::InstalledGame;
using corvelle::library::Registry;
using corvelle::testing::TempDataHome;

// Makes ids from the prefix and 0 to count - 1, so different prefixes share no key and a mixture
// of two registries equals neither.
Registry numbered_registry(const std::string& prefix, int count) {
  Registry registry;
  for (int i = 0; i < count; ++i) {
    const std::string id = prefix + std::to_string(i);
    registry[id] = InstalledGame{"1.0." + std::to_string(i), "bin/" + id + ".exe",
                                 "/home/ana/.local/share/CorvelleStudio/Games/" + id};
  }
  return registry;
}

// POSIX only: waits for forked children.
#ifndef _WIN32
int wait_for(pid_t child) {
  // Returns the raw status, to be read with WIFEXITED or WIFSIGNALED. A failed waitpid is retried,
  // as after an interrupting signal, so the pid must be a child that was not reaped yet.
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
  }
  return status;
}
#endif

// Adds or replaces one entry inside a single update_registry call. A separate load and save would
// let two overlapping callers start from the same registry, and the later save would drop the
// other's entry.
corvelle::Status add_game(const std::string& id) {
  return corvelle::library::update_registry([&](Registry& registry) -> corvelle::Status {
    registry[id] = InstalledGame{"1", id + ".exe", "/games/" + id};
    return {};
  });
}

// POSIX only: a forked saver is killed at random moments.
#ifndef _WIN32
TEST(RegistryDurability, KilledInTheMiddleOfSavesNeverLeavesAnUnreadableFile) {
  TempDataHome data;
  const Registry first = numbered_registry("first-", 400);
  const Registry second = numbered_registry("second-", 300);
  // A complete registry must exist before the first kill. Otherwise an early kill could leave no
  // file, which loads as empty and equals neither registry.
  ASSERT_TRUE(corvelle::library::save_registry(first));

  // The fixed seed repeats the same pauses on every run, though the scheduler still decides where
  // in a save the kill lands.
  std::mt19937 random(12345);
  std::uniform_int_distribution<int> pause_us(0, 4000);
  for (int round = 0; round < 40; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child has no way out of this loop, so it never goes on into the parent's part of the
      // test.
      for (;;) {
        // The parent kills this writer mid-save; its results do not matter.
        (void)corvelle::library::save_registry(second);
        (void)corvelle::library::save_registry(first);
      }
    }
    ::usleep(static_cast<useconds_t>(pause_us(random)));
    ::kill(child, SIGKILL);
    // SIGKILL is sent without waiting for its effect. Reaping the child first makes sure no writer
    // is still running when the registry is loaded.
    const int status = wait_for(child);
    // A child that had ended by itself would not have been interrupted, and the round would prove
    // nothing.
    ASSERT_TRUE(WIFSIGNALED(status));

    auto loaded = corvelle::library::load_registry();
    ASSERT_TRUE(loaded) << "round " << round << ": " << loaded.error();
    // Both are right, since the kill may come before or after a save takes effect. A blend of the
    // two or an empty registry is not.
    EXPECT_TRUE(*loaded == first || *loaded == second) << "round " << round;
  }
}
#endif

TEST(RegistryDurability, TheNextChangeRemovesWhatAKilledSaveLeftBehind) {
  TempDataHome data;
  ASSERT_TRUE(corvelle::library::save_registry(numbered_registry("first-", 2)));
  const auto studio = data.studio();
  // The first two names have the form of the registry's own temporary files and must go. The other
  // three each differ in some way, by another base name or no leading dot, and must stay.
  for (const char* name : {".installed.json.4242.0.tmp", ".installed.json.4242.17.tmp", ".other.json.1.0.tmp",
                           "installed.json.tmp", "notes.tmp"}) {
    std::ofstream(studio / name) << "{\"half\": ";
  }

  // The change goes through update_registry, which is where the removal is expected.
  ASSERT_TRUE(add_game("late"));

  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(studio))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  // The lock file stays in the folder after the update, so it belongs in the list. Sorting above
  // makes the comparison independent of directory order.
  EXPECT_EQ(names, (std::vector<std::string>{".installed.json.lock", ".other.json.1.0.tmp", "installed.json",
                                             "installed.json.tmp", "notes.tmp"}));
  auto loaded = corvelle::library::load_registry();
  ASSERT_TRUE(loaded) << loaded.error();
  // Two saved entries plus "late": the half-written leftovers add nothing to the registry.
  EXPECT_EQ(loaded->size(), 3u);
}

// POSIX only: RLIMIT_FSIZE stands in for a full disk.
#ifndef _WIN32
TEST(RegistryDurability, FailedSaveKeepsThePreviousFileAndLeavesNoTemporaryFile) {
  TempDataHome data;
  const Registry small = numbered_registry("small-", 1);
  ASSERT_TRUE(corvelle::library::save_registry(small));
  const std::string before = corvelle::testing::read_bytes(data.registry_file());

  // The pipe is made before the fork so that the child can send its result back through it.
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The limit is set in a child because it holds for the whole process and would also hit later
  // tests.
  if (child == 0) {
    // A file size limit stands in for a full disk: the write fails part-way.
    ::signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, a write that cannot go past 1024 bytes fails with an error instead of
    // killing the child.
    const rlimit limit{1024, 1024};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // The install paths alone take more than 44 bytes each, so 200 entries need over 8800 bytes,
    // far beyond the limit.
    auto saved = corvelle::library::save_registry(numbered_registry("big-", 200));
    const std::string text = saved ? "saved" : saved.error();
    ::write(pipe_fds[1], text.data(), text.size());
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  // Waiting before reading cannot block here, because the short text fits in the pipe's buffer.
  wait_for(child);
  char buffer[256];
  const ssize_t got = ::read(pipe_fds[0], buffer, sizeof buffer);
  ::close(pipe_fds[0]);
  // The parent has closed its own write end, so a child that died without writing gives 0 here
  // rather than a read that hangs.
  ASSERT_GT(got, 0);

  EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(got)), "File too large (os error 27)");
  EXPECT_EQ(corvelle::testing::read_bytes(data.registry_file()), before);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(data.studio()))
    names.push_back(entry.path().filename().string());
  // Unlike the update above, a plain save_registry leaves no lock file, so the registry stands
  // alone.
  EXPECT_EQ(names, std::vector<std::string>{"installed.json"});
}
#endif

TEST(RegistryConcurrency, OverlappingThreadUpdatesLoseNoEntry) {
  TempDataHome data;
  constexpr int kThreads = 6;
  constexpr int kPerThread = 12;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop changes it while threads run. It makes the ids
    // distinct, so a missing entry means a lost update.
    threads.emplace_back([t] {
      for (int i = 0; i < kPerThread; ++i)
        ASSERT_TRUE(add_game("t" + std::to_string(t) + "-" + std::to_string(i)));
    });
  }
  for (auto& thread : threads) thread.join();
  auto loaded = corvelle::library::load_registry();
  ASSERT_TRUE(loaded) << loaded.error();
  // 6 threads with 12 entries each must give 72.
  EXPECT_EQ(loaded->size(), static_cast<std::size_t>(kThreads * kPerThread));
}

// POSIX only: forked writers (corvelle-cli processes would serve on Windows).
#ifndef _WIN32
TEST(RegistryConcurrency, OverlappingProcessUpdatesLoseNoEntry) {
  TempDataHome data;
  constexpr int kProcesses = 3;
  constexpr int kPerProcess = 20;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit, so it runs neither the rest of the test nor the destructors
    // of objects it shares with the parent. Its exit code carries a failed add back.
    if (child == 0) {
      for (int i = 0; i < kPerProcess; ++i)
        if (!add_game("p" + std::to_string(p) + "-" + std::to_string(i))) ::_exit(1);
      ::_exit(0);
    }
    children.push_back(child);
  }
  // All children must have ended before the load, or entries still to be written would look lost.
  for (pid_t child : children) {
    const int status = wait_for(child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  auto loaded = corvelle::library::load_registry();
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(loaded->size(), static_cast<std::size_t>(kProcesses * kPerProcess));
}
#endif

}  // namespace
