// The name rules that decide where an entry lands and what is recorded.
#include <gtest/gtest.h>

#include "archive/entry_names.h"
#include "release/internal/unpack.h"

namespace corvelle::installer {
namespace {

using archive::escapes_game_folder;
using archive::is_plain_folder_name;
using archive::normalise_name;
using archive::windows_alters_name;
using release::executable_relative_path;

TEST(EntryNames, NormalisationOnlyTurnsBackslashesAndTrimsSlashes) {
  struct Case {
    const char* stored;
    const char* normalised;
  };
  // Trimming touches only the ends: "a//./b" keeps its empty and "." parts, so whatever splits the
  // result still has to expect them.
  constexpr Case kCases[] = {
      {"SpaceRace\\bin\\Game.exe", "SpaceRace/bin/Game.exe"},
      {"/SpaceRace/bin/", "SpaceRace/bin"},
      {"\\\\//", ""},
      {"a//./b", "a//./b"},
      {"Data\\", "Data"},
  };
  for (const auto& c : kCases) EXPECT_EQ(normalise_name(c.stored), c.normalised) << c.stored;
}

TEST(EntryNames, ExecutablePathLosesTheTopFolderInEveryForm) {
  const std::optional<std::string> top = "SpaceRace";
  struct Case {
    const char* exe;
    const char* recorded;
  };
  // The top folder goes only as a whole part of the path: "SpaceRaceX" merely begins with the same
  // letters and stays. A path that is nothing but the top folder, or nothing but separators,
  // leaves an empty string.
  constexpr Case kCases[] = {
      {"SpaceRace\\bin\\Game.exe", "bin/Game.exe"},
      {"/SpaceRace/bin/Game.exe", "bin/Game.exe"},
      {"bin/Game.exe", "bin/Game.exe"},
      {"SpaceRace", ""},
      {"SpaceRaceX/Game.exe", "SpaceRaceX/Game.exe"},
      {"\\/\\", ""},
  };
  for (const auto& c : kCases) EXPECT_EQ(executable_relative_path(c.exe, top), c.recorded) << c.exe;
  EXPECT_EQ(executable_relative_path("SpaceRace/Game.exe", std::nullopt), "SpaceRace/Game.exe");
}

TEST(EntryNames, PathsThatWouldLeaveTheGameFolder) {
  struct Case {
    // A std::string because one case holds a NUL: its five bytes are x, NUL, a slash and two dots,
    // and a C string would end after the x.
    std::string relative;
    bool escapes;
  };
  // "a/.." comes back to the game folder itself and is refused all the same, while "..a" and "..b"
  // are ordinary names that begin with dots.
  const Case kCases[] = {
      {"/x.dat", true},        {"../evil.dll", true}, {"a/../../evil.dll", true},
      {"C:/evil.dll", true},   {"a/..", true},        {std::string("x\0/..", 5), true},
      {"..a/b", false},        {"a/..b", false},      {"./a", false},
      {"bin/Game.exe", false},
  };
  for (const auto& c : kCases) EXPECT_EQ(escapes_game_folder(c.relative), c.escapes) << c.relative;
}

TEST(EntryNames, GameIdentifierMustBeOnePlainName) {
  const std::string refused[] = {"", ".", "..", "a/b", "a\\b", "C:", "/abs", std::string("a\0b", 3)};
  for (const auto& id : refused) EXPECT_FALSE(is_plain_folder_name(id)) << id;
  for (const char* id : {"space-race", ".hidden", "a.b", "..x", "Ünïcode"})
    EXPECT_TRUE(is_plain_folder_name(id)) << id;
}

// What Windows does not open as written; everywhere, since it is plain code.
TEST(EntryNames, NamesThatWindowsAlters) {
  // Device names count in either case and by what stands before the first dot, less trailing
  // blanks: "aux.tar.gz" is judged as "aux", "nul .txt" as "nul". The byte pairs are superscript
  // one and three in UTF-8.
  const char* altered[] = {"x.",       "x ",          "x. .",           "...",      ".",    "CON",  "con",
                           "Nul",      "PRN.txt",     "aux.tar.gz",     "nul .txt", "COM1", "com9", "LPT1",
                           "lpt9.log", "COM\xC2\xB9", "lpt\xC2\xB3.txt"};
  // Near misses. The byte pair here is an acute accent, which shares its first byte with the
  // superscripts above, so both bytes have to be compared.
  const char* kept[] = {"x",     "x.y", ".x",   " x",          "CONSOLE", "NULL",      "con-x",   "COM0",
                        "COM10", "LPT", "LPTX", "COM\xC2\xB4", "my.con",  "auxiliary", "Ünïcode", ""};
  for (const char* name : altered) EXPECT_TRUE(windows_alters_name(name)) << name;
  for (const char* name : kept) EXPECT_FALSE(windows_alters_name(name)) << name;
    // Only Windows refuses them as game identifiers; elsewhere they are
    // folders of their own.
#ifdef _WIN32
  for (const char* id : {"x.", "x ", "...", "CON", "nul.txt", "com1"})
    EXPECT_FALSE(is_plain_folder_name(id)) << id;
#else
  for (const char* id : {"x.", "x ", "...", "CON", "nul.txt", "com1"})
    EXPECT_TRUE(is_plain_folder_name(id)) << id;
#endif
}

}  // namespace
}  // namespace corvelle::installer
