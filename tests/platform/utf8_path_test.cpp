// UTF-8 text to a path and back: a file created under a non-ASCII name is
// found by the system under that name and read back as the same text, on both
// platforms (on Windows a plain std::string path would be read in the ANSI
// code page and name another file).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/utf8_path.h"
#include "support/temp_folder.h"

namespace corvelle::platform {
namespace {

struct NameCase {
  const char* title;
  std::u8string name;
};

const NameCase kNames[] = {
    {"accented", u8"café.txt"},
    {"cjk", u8"游戏存档.dat"},
    {"emoji", u8"🎮 save.bin"},
    {"combining_mark", u8"cafe\u0301 folder"},
};

class Utf8PathTest : public ::testing::TestWithParam<NameCase> {};

std::string text_of(const std::u8string& name) { return std::string(name.begin(), name.end()); }

TEST_P(Utf8PathTest, NamesTheFileTheSystemListsUnderThatName) {
  const testing::TempFolder folder;
  const std::string name = text_of(GetParam().name);
  const std::filesystem::path file = folder.path() / path_from_utf8(name);
  std::ofstream(file, std::ios::binary) << "contents";

  std::vector<std::string> listed;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
    listed.push_back(utf8_from_path(entry.path().filename()));
  ASSERT_EQ(listed, std::vector<std::string>{name});
  EXPECT_EQ(file.filename(), std::filesystem::path(GetParam().name));

  std::string read;
  std::ifstream(path_from_utf8(utf8_from_path(file)), std::ios::binary) >> read;
  EXPECT_EQ(read, "contents");
}

TEST_P(Utf8PathTest, KeepsTheSeparatorsBetweenNonAsciiFolders) {
  const std::string text = "Jeux/" + text_of(GetParam().name) + "/data";
  const std::filesystem::path path = path_from_utf8(text);
  std::vector<std::string> parts;
  for (const auto& part : path) parts.push_back(utf8_from_path(part));
  EXPECT_EQ(parts, (std::vector<std::string>{"Jeux", text_of(GetParam().name), "data"}));
}

INSTANTIATE_TEST_SUITE_P(Names, Utf8PathTest, ::testing::ValuesIn(kNames),
                         [](const ::testing::TestParamInfo<NameCase>& test) { return test.param.title; });

}  // namespace
}  // namespace corvelle::platform
