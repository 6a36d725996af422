#include "platform/path_compare.h"

#include <gtest/gtest.h>

#include <string_view>

namespace corvelle::platform {
namespace {

struct PathPair {
  std::string_view a;
  std::string_view b;
  bool expected;
};

constexpr PathPair kPosixSamePath[] = {
    {"/data/Games/demo", "/data/Games/demo", true},
    {"/data/Games/demo/", "/data/Games/demo", true},
    {"/data//Games///demo", "/data/Games/demo", true},
    {"/data/./Games/demo/.", "/data/Games/demo", true},
    {"/data/Games/../Games/demo", "/data/Games/demo", false},  // `..` is not resolved
    {"/data/Games/..", "/data", false},
    {"/data/games/demo", "/data/Games/demo", false},    // letter case counts
    {"data/Games/demo", "/data/Games/demo", false},     // relative is not absolute
    {"/data\\Games\\demo", "/data/Games/demo", false},  // `\` is a name character here
    {"/data/Games/demo", "/data/Games/demo2", false},
    {"/data/Games/demo", "/data/Games", false},
};

constexpr PathPair kWindowsSamePath[] = {
    {R"(C:\Users\p\Games\demo)", "C:/Users/p/Games/demo", true},
    {R"(c:\Users\p\Games\demo)", R"(C:\Users\p\Games\demo)", true},  // drive letter case
    {R"(C:\Users\p\Games\demo\)", R"(C:\Users\p\Games\demo)", true},
    {R"(C:\Users\\p\/Games\.\demo)", R"(C:\Users\p\Games\demo)", true},
    {R"(C:\Users\P\Games\demo)", R"(C:\Users\p\Games\demo)", false},  // other letters exact
    {R"(C:\Users\p\Games\..\demo)", R"(C:\Users\p\demo)", false},
    {R"(D:\Users\p\Games\demo)", R"(C:\Users\p\Games\demo)", false},
    {R"(C:Users\p)", R"(C:\Users\p)", false},  // drive-relative
    {R"(\Users\p)", R"(C:\Users\p)", false},
    {R"(\\server\share\Games\demo)", "//server/share/Games/demo", true},
    {R"(\\Server\share\Games)", R"(\\server\share\Games)", false},
    {R"(\\?\c:\Games)", R"(\\?\C:\Games)", true},
};

TEST(PosixPathRules, ComparesComponents) {
  for (const auto& [a, b, expected] : kPosixSamePath) {
    EXPECT_EQ(posix_rules::same_path(a, b), expected) << a << " vs " << b;
    EXPECT_EQ(posix_rules::same_path(b, a), expected) << b << " vs " << a;
  }
}

TEST(WindowsPathRules, ComparesComponents) {
  for (const auto& [a, b, expected] : kWindowsSamePath) {
    EXPECT_EQ(windows_rules::same_path(a, b), expected) << a << " vs " << b;
    EXPECT_EQ(windows_rules::same_path(b, a), expected) << b << " vs " << a;
  }
}

// {path, folder, expected}
constexpr PathPair kPosixDirectlyInside[] = {
    {"/data/Games/demo", "/data/Games", true},    {"/data/Games/demo/", "/data/Games/", true},
    {"/data/Games/./demo", "/data//Games", true}, {"/data/Games", "/data/Games", false},
    {"/data/Games/..", "/data/Games", false},     {"/data/Games/a/b", "/data/Games", false},
    {"/data/Other/demo", "/data/Games", false},   {"/data", "/data/Games", false},
    {"data/Games/demo", "/data/Games", false},
};

constexpr PathPair kWindowsDirectlyInside[] = {
    {R"(C:\Games\demo)", "c:/Games", true},     {R"(C:\Games\demo\)", R"(C:\Games)", true},
    {R"(C:\Games\..)", R"(C:\Games)", false},   {R"(C:\Games)", R"(C:\Games)", false},
    {R"(C:\Games\a/b)", R"(C:\Games)", false},  {R"(C:\games\demo)", R"(C:\Games)", false},
    {R"(D:\Games\demo)", R"(C:\Games)", false},
};

TEST(PosixPathRules, DirectlyInside) {
  for (const auto& [path, folder, expected] : kPosixDirectlyInside) {
    EXPECT_EQ(posix_rules::directly_inside(path, folder), expected) << path << " in " << folder;
  }
}

TEST(WindowsPathRules, DirectlyInside) {
  for (const auto& [path, folder, expected] : kWindowsDirectlyInside) {
    EXPECT_EQ(windows_rules::directly_inside(path, folder), expected) << path << " in " << folder;
  }
}

}  // namespace
}  // namespace corvelle::platform
