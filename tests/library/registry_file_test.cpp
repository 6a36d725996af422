/*
 * Checks how loading and updating treat the registry file as it is found on disk. A missing file
 * or a dangling link loads as an empty registry, while a folder in its place or bad content gives
 * an error text. Each test works in a temporary data home, writes raw bytes there when it needs a
 * file, calls the store and then looks at the result and often at the bytes left behind. Updates
 * read first, then run the change, then save, and a failure at either earlier step must leave the
 * file as it was.
 */
#include <gtest/gtest.h>

#include "library/store.h"
#include "support/system_text.h"
#include "temp_data_home.h"

namespace {

using corvelle::library::InstalledGame;
using corvelle::library::Registry;
using corvelle::testing::TempDataHome;

TEST(RegistryLoad, NoFileIsEmptyAndCreatesNothing) {
  TempDataHome data;
  auto loaded = corvelle::library::load_registry();
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_TRUE(loaded->empty());
  // Loading must not create the studio folder as a side effect.
  EXPECT_FALSE(std::filesystem::exists(data.studio()));
}

// A folder exists at the path, so this must not pass for a missing file and load as empty.
TEST(RegistryLoad, FolderNamedInstalledJsonGivesTheSystemText) {
  TempDataHome data;
  std::filesystem::create_directories(data.registry_file());
  auto loaded = corvelle::library::load_registry();
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error(), corvelle::testing::os_error_text(corvelle::testing::OsError::IsAFolder));
}

TEST(RegistryLoad, DanglingLinkCountsAsNoFile) {
  TempDataHome data;
  std::filesystem::create_directories(data.studio());
  std::error_code error;
  // The link itself exists but its target does not. Opening it follows the link and finds nothing,
  // as with no file at all.
  std::filesystem::create_symlink(data.root() / "nowhere.json", data.registry_file(), error);
  // Windows lets only privileged or developer-mode users make links, and Wine none.
  if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();
  auto loaded = corvelle::library::load_registry();
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_TRUE(loaded->empty());
}

struct FileCase {
  const char* name;
  // GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
  // bytes.
  friend void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }
  std::string_view bytes;
  const char* message;
};

// The byte order mark is valid UTF-8, so it fails later, as JSON. 0xE9 opens a three-byte sequence
// but "g" cannot continue it, and F4 90 80 80 would be U+110000, just past the last code point.
// CutSequence follows a complete document, which shows that the bytes after it are checked too.
const FileCase kBadFiles[] = {
    {"ByteOrderMark", "\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
    {"EmptyFile", "", "EOF while parsing a value at line 1 column 0"},
    {"Latin1Byte", "{\"l\xE9gende\":[\"1\",\"g\",\"d\"]}", "stream did not contain valid UTF-8"},
    {"OverlongSlash", "{\"\xC0\xAF\":1}", "stream did not contain valid UTF-8"},
    {"EncodedSurrogate", "{\"\xED\xA0\x80\":1}", "stream did not contain valid UTF-8"},
    {"BeyondUnicode", "{\"\xF4\x90\x80\x80\":1}", "stream did not contain valid UTF-8"},
    {"CutSequence", "{}\xE2\x82", "stream did not contain valid UTF-8"},
};

class RegistryLoadRejects : public ::testing::TestWithParam<FileCase> {};

TEST_P(RegistryLoadRejects, AndLeavesTheFileAlone) {
  TempDataHome data;
  data.write_registry(GetParam().bytes);
  auto loaded = corvelle::library::load_registry();
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error(), GetParam().message);
  // A rejected file keeps its bytes, so a failed load loses nothing of what was there.
  EXPECT_EQ(corvelle::testing::read_bytes(data.registry_file()), GetParam().bytes);
}

// The names become part of the test names, so they must be unique and without spaces or
// punctuation.
INSTANTIATE_TEST_SUITE_P(Files, RegistryLoadRejects, ::testing::ValuesIn(kBadFiles),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(RegistryLoad, ValidMultibyteTextLoads) {
  TempDataHome data;
  // Holds a two-byte and a four-byte sequence, the valid counterparts of the broken ones above.
  data.write_registry("{\"l\xC3\xA9gende\xF0\x9F\x8E\xAE\":[\"1\",\"g\",\"d\"]}");
  auto loaded = corvelle::library::load_registry();
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(loaded->count("l\xC3\xA9gende\xF0\x9F\x8E\xAE"), 1u);
}

TEST(RegistryLoad, ExtraMemberIsDroppedAtTheNextSave) {
  TempDataHome data;
  data.write_registry(R"({"a":{"version":"1","exe_relative_path":"g","install_dir":"/d","size":3}})");
  // The change does nothing, yet its success still leads to a save. The file is rewritten from the
  // three known fields, so "size" disappears and the indented layout replaces the compact one.
  ASSERT_TRUE(corvelle::library::update_registry([](Registry&) -> corvelle::Status { return {}; }));
  EXPECT_EQ(corvelle::testing::read_bytes(data.registry_file()),
            "{\n  \"a\": {\n    \"version\": \"1\",\n    \"exe_relative_path\": \"g\",\n    \"install_dir\": "
            "\"/d\"\n  }\n}");
}

TEST(RegistryUpdate, FailedChangeSavesNothing) {
  TempDataHome data;
  data.write_registry("{}");
  auto status = corvelle::library::update_registry([](Registry& registry) -> corvelle::Status {
    // The entry is already in the registry in memory when the change fails, so the file stays "{}"
    // only if that copy is thrown away.
    registry["a"] = InstalledGame{"1", "g", "/d"};
    return corvelle::fail("Protected path");
  });
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error(), "Protected path");
  EXPECT_EQ(corvelle::testing::read_bytes(data.registry_file()), "{}");
}

TEST(RegistryUpdate, UnreadableRegistryIsNotOverwritten) {
  TempDataHome data;
  // The text ends after 5 bytes with a value still due, hence column 5 in the message.
  data.write_registry("{\"a\":");
  bool changed = false;
  auto status = corvelle::library::update_registry([&](Registry&) -> corvelle::Status {
    changed = true;
    return {};
  });
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error(), "EOF while parsing a value at line 1 column 5");
  // The change must not run on a registry that could not be read, or it would start from an empty
  // one and its save would wipe the file.
  EXPECT_FALSE(changed);
  EXPECT_EQ(corvelle::testing::read_bytes(data.registry_file()), "{\"a\":");
}

}  // namespace
