// The file index install_game keeps of each release: what the release wrote,
// with sizes and CRC-32 values, beside the registry and never in it.
#include "library/file_index.h"

#include "install_fixture.h"

namespace corvelle::installer::testing {
namespace {

namespace fs = std::filesystem;
using library::FileIndex;

using FileIndexOfInstall = InstallFixture;

std::optional<FileIndex> index_of(const std::string& id) {
  auto loaded = library::load_file_index(id);
  EXPECT_TRUE(loaded) << (loaded ? "" : loaded.error());
  return loaded ? *loaded : std::nullopt;
}

TEST_F(FileIndexOfInstall, RecordsTheFilesWrittenBelowTheTopFolderSortedWithSizeAndChecksum) {
  const std::string url = publish_zip("space.zip", {{"SpaceRace/", ""},
                                                    {"SpaceRace/data.pak", "pak"},
                                                    {"SpaceRace/bin/", ""},
                                                    {"SpaceRace/bin/Game.exe", "first"},
                                                    {"SpaceRace/bin/Game.exe", "MZ"},
                                                    {"SpaceRace/../evil.dll", "evil"},
                                                    {"SpaceRace/empty/", ""}});
  ASSERT_TRUE(install("space", url, "bin/Game.exe"));
  // Folders, skipped names and the superseded first Game.exe are not files
  // of the release; the index names the file as it is on disk.
  const FileIndex expected{"SpaceRace", {{"bin/Game.exe", 2, 2410715997u}, {"data.pak", 3, 221664116u}}};
  EXPECT_EQ(index_of("space"), expected);
  EXPECT_TRUE(fs::exists(home.studio() / "Index" / "space.json"));
  // The registry keeps its three fields and nothing more.
  const auto registry = nlohmann::json::parse(read_file(home.registry_file()));
  EXPECT_EQ(registry["space"].size(), 3u) << registry.dump();
}

TEST_F(FileIndexOfInstall, AReinstallReplacesItAndAFailedOneKeepsTheInstalledReleasesIndex) {
  ASSERT_TRUE(install("demo", publish_zip("v1.zip", {{"Game.exe", "MZ"}, {"old.pak", "pak"}})));
  ASSERT_TRUE(install("demo", publish_zip("v2.zip", {{"Game.exe", "v2 data"}})));
  const FileIndex v2{std::nullopt, {{"Game.exe", 7, 370188210u}}};
  EXPECT_EQ(index_of("demo"), v2);

  server.publish("broken.zip", "<html>not found</html>");
  EXPECT_FALSE(install("demo", server.url("/files/broken.zip")));
  EXPECT_EQ(index_of("demo"), v2);
}

TEST(FileIndexText, ReadsBackWhatItWritesAndNamesADamagedFile) {
  const FileIndex index{"Top", {{"a/b.bin", 1u << 31, 0xFFFFFFFFu}, {"caf\xC3\xA9.txt", 0, 0}}};
  const auto parsed = library::parse_file_index(library::format_file_index(index));
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(*parsed, index);
  for (const char* damaged : {"", "[]", "{\"files\": [{\"path\": \"a\", \"size\": -1, \"crc32\": 0}]}",
                              "{\"files\": [{\"path\": \"a\", \"size\": 1, \"crc32\": 4294967296}]}"}) {
    const auto refused = library::parse_file_index(damaged);
    ASSERT_FALSE(refused) << damaged;
    EXPECT_TRUE(refused.error().starts_with("File index is damaged: ")) << refused.error();
  }
}

}  // namespace
}  // namespace corvelle::installer::testing
