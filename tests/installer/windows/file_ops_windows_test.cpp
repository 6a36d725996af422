// The installer's file operations on a real Windows file system: the
// journaled exchange, settling one cut short at each step, and files held
// for a moment by another reader (as a virus scanner holds new files).
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "installer/internal/file_ops.h"
#include "platform/output_file.h"
#include "platform/remove_tree.h"
#include "support/temp_folder.h"

namespace corvelle::installer {
namespace {

namespace fs = std::filesystem;

using TempFolder = ::corvelle::testing::TempFolder;

// Binary mode keeps "\n" as one byte. The stream is a temporary, closed at the end of its
// statement, so no handle is left open to hinder a later rename or removal.
void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be opened reads as an empty string, so a missing file shows up as a mismatch
// in the comparisons.
std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Unlike /, += adds no separator: "files" becomes "files.exchange-journal", a sibling of the
// folder and not something inside it.
fs::path with_suffix(fs::path path, const char* suffix) {
  path += suffix;
  return path;
}

// A staged release (first) and an installed one (second), as the installer
// has them when it swaps.
struct Swap {
  // The two texts tell the releases apart wherever the folders end up, and the accent in the
  // second folder's name takes a non-ASCII path through the exchange and its journal.
  explicit Swap(const fs::path& root)
      : first(root / "Staging" / "demo" / "files"), second(root / "Games" / L"démo") {
    write(first / "Game.exe", "new release");
    write(second / "Game.exe", "old release");
  }
  fs::path first;
  fs::path second;
};

TEST(FileOpsWindows, ExchangeSwapsTwoFoldersAndLeavesNoJournal) {
  const TempFolder temp;
  const Swap swap(temp.path());
  const auto exchanged = exchange_paths(swap.first, swap.second);
  // The outer test is for an error; the value inside is a separate bool, checked on the next line.
  ASSERT_TRUE(exchanged) << exchanged.error();
  EXPECT_TRUE(*exchanged);
  EXPECT_EQ(read(swap.second / "Game.exe"), "new release");
  EXPECT_EQ(read(swap.first / "Game.exe"), "old release");
  EXPECT_FALSE(fs::exists(with_suffix(swap.first, ".exchange-journal")));
  EXPECT_FALSE(fs::exists(with_suffix(swap.first, ".exchange-aside")));
}

// The disk as the exchange leaves it after its journal and `renames` of its
// three renames, settled as the next install would.
TEST(FileOpsWindows, AnExchangeCutShortAfterAnyStepIsSettled) {
  for (int renames = 0; renames <= 3; ++renames) {
    SCOPED_TRACE("cut after " + std::to_string(renames) + " renames");
    // Each pass gets a fresh folder, so no state carries over from the previous cut.
    const TempFolder temp;
    const Swap swap(temp.path());
    const fs::path aside = with_suffix(swap.first, ".exchange-aside");
    // The journal's second line is the second folder's path in UTF-8, copied byte for byte from
    // char8_t.
    const std::u8string second_text = swap.second.u8string();
    write(with_suffix(swap.first, ".exchange-journal"),
          "corvelle exchange 1\n" + std::string(second_text.begin(), second_text.end()) + "\n");
    // After one rename the old release is aside and its place is empty. After two the new release
    // is in that place and the staging one is empty. After three both are swapped and only the
    // journal is left.
    if (renames >= 1) fs::rename(swap.second, aside);
    if (renames >= 2) fs::rename(swap.first, swap.second);
    if (renames >= 3) fs::rename(aside, swap.first);

    const Status settled = settle_interrupted_exchange(swap.first);
    ASSERT_TRUE(settled) << settled.error();
    // With no rename done, both folders must stay as they were; from the first one on, the
    // exchange must be finished, not undone.
    const bool carried_through = renames > 0;
    EXPECT_EQ(read(swap.second / "Game.exe"), carried_through ? "new release" : "old release");
    EXPECT_EQ(read(swap.first / "Game.exe"), carried_through ? "old release" : "new release");
    EXPECT_FALSE(fs::exists(aside));
    EXPECT_FALSE(fs::exists(with_suffix(swap.first, ".exchange-journal")));
  }
}

TEST(FileOpsWindows, AJournalCutShortBeforeItsFlushMovesNothing) {
  const TempFolder temp;
  const Swap swap(temp.path());
  // The text breaks off inside the first line, before any path. Settling must still succeed, leave
  // both folders alone and remove the journal.
  write(with_suffix(swap.first, ".exchange-journal"), "corvelle exch");
  ASSERT_TRUE(settle_interrupted_exchange(swap.first));
  EXPECT_EQ(read(swap.second / "Game.exe"), "old release");
  EXPECT_EQ(read(swap.first / "Game.exe"), "new release");
  EXPECT_FALSE(fs::exists(with_suffix(swap.first, ".exchange-journal")));
}

// Another process's handle without any sharing, let go after a moment.
class BriefHolder {
 public:
  BriefHolder(const fs::path& file, std::chrono::milliseconds hold) {
    // A share mode of 0 makes other opens for reading, writing or deleting fail while this handle
    // is open. It is taken here and not on the thread, so the hold has begun when the constructor
    // returns.
    m_handle =
        CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    m_thread = std::thread([this, hold] {
      std::this_thread::sleep_for(hold);
      CloseHandle(m_handle);
    });
  }
  // Waits until the handle is closed. The holder is declared after the temporary folder in the
  // tests, so it is destroyed first and the folder can then be deleted.
  ~BriefHolder() { m_thread.join(); }
  bool holding() const { return m_handle != INVALID_HANDLE_VALUE; }

 private:
  HANDLE m_handle;
  std::thread m_thread;
};

TEST(FileOpsWindows, AFileHeldForAMomentIsWrittenOnceLetGo) {
  const TempFolder temp;
  const fs::path file = temp.path() / "game.zip";
  write(file, "old");
  const BriefHolder scanner(file, std::chrono::milliseconds(150));
  // If the open had failed, nothing would be held and the test would pass without proving
  // anything.
  ASSERT_TRUE(scanner.holding());
  auto output = platform::OutputFile::create(file, std::nullopt);
  ASSERT_TRUE(output) << output.error();
  const std::string text = "new";
  ASSERT_TRUE(output->write(std::as_bytes(std::span(text))));
  ASSERT_TRUE(output->close());
  EXPECT_EQ(read(file), "new");
}

TEST(FileOpsWindows, AFolderWithAFileHeldForAMomentIsRemovedOnceLetGo) {
  const TempFolder temp;
  const fs::path game = temp.path() / "game";
  write(game / "Game.exe", "MZ");
  const BriefHolder scanner(game / "Game.exe", std::chrono::milliseconds(150));
  // The held file lies inside the folder, so the removal has to get past it before the folder
  // itself can go.
  ASSERT_TRUE(scanner.holding());
  const Status removed = platform::remove_tree_if_present(game);
  ASSERT_TRUE(removed) << removed.error();
  EXPECT_FALSE(fs::exists(game));
}

}  // namespace
}  // namespace corvelle::installer
