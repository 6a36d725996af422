// install_game from a manifest to files on disk and a registry entry, with
// archives made by Python's zipfile and Info-ZIP zip.
// POSIX only: Unix file modes.
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "archive/zip_archive.h"
#include "install_fixture.h"
#include "support/range_server.h"
#include "support/scoped_env.h"
#include "zip_builder.h"

namespace corvelle::installer::testing {
namespace {
namespace fs = std::filesystem;

struct LayoutCase {
  const char* title;
  std::vector<ZipEntrySpec> entries;
  std::string exe;
  std::vector<std::string> tree;
  std::string recorded_exe;
  friend void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.title; }
};

const std::vector<ZipEntrySpec> kSpaceRace = {{"SpaceRace/", ""},
                                              {"SpaceRace/bin/", ""},
                                              {"SpaceRace/bin/Game.exe", "MZ"},
                                              {"SpaceRace/data.pak", "pak"}};

const LayoutCase kLayouts[] = {
    {"top folder, exe with backslashes",
     kSpaceRace,
     "SpaceRace\\bin\\Game.exe",
     {"bin/", "bin/Game.exe", "data.pak"},
     "bin/Game.exe"},
    {"top folder, exe with a leading slash",
     kSpaceRace,
     "/SpaceRace/bin/Game.exe",
     {"bin/", "bin/Game.exe", "data.pak"},
     "bin/Game.exe"},
    {"top folder, exe without it",
     kSpaceRace,
     "bin/Game.exe",
     {"bin/", "bin/Game.exe", "data.pak"},
     "bin/Game.exe"},
    {"top folder only implied by file names",
     {{"Top/Game.exe", "MZ"}, {"Top/x/y.dat", "y"}},
     "Top/Game.exe",
     {"Game.exe", "x/", "x/y.dat"},
     "Game.exe"},
    {"no top folder", {{"a.exe", "MZ"}, {"b.dll", "dll"}}, "a.exe", {"a.exe", "b.dll"}, "a.exe"},
    {"first components differ",
     {{"Game.exe", "MZ"}, {"data/x.pak", "x"}},
     "Game.exe",
     {"Game.exe", "data/", "data/x.pak"},
     "Game.exe"},
    {"a single bare file is not a top folder", {{"Game.exe", "MZ"}}, "Game.exe", {"Game.exe"}, "Game.exe"},
    {"doubled slash under the top folder is skipped",
     {{"SpaceRace/Game.exe", "MZ"}, {"SpaceRace//x.dat", "x"}},
     "SpaceRace/Game.exe",
     {"Game.exe"},
     "Game.exe"},
    {"parent and drive components write nothing",
     {{"Game.exe", "MZ"}, {"../evil.dll", "evil"}, {"C:/evil.dll", "evil"}, {"sub/../../evil.dll", "evil"}},
     "Game.exe",
     {"Game.exe"},
     "Game.exe"},
    {"a name ending in a backslash is a file",
     {{"Game.exe", "MZ"}, {"Data\\", ""}},
     "Game.exe",
     {"Data", "Game.exe"},
     "Game.exe"},
    {"a later entry with the same name wins",
     {{"Game.exe", "first"}, {"Game.exe", "MZ"}},
     "Game.exe",
     {"Game.exe"},
     "Game.exe"},
    {"a name with backslashes is the same name with slashes: the later wins",
     {{"Game.exe", "MZ"}, {"d\\x.bin", "first"}, {"d/x.bin", "second"}},
     "Game.exe",
     {"Game.exe", "d/", "d/x.bin"},
     "Game.exe"},
    {"the name game.zip is an ordinary file",
     {{"Game.exe", "MZ"}, {"game.zip", "not the download"}},
     "Game.exe",
     {"Game.exe", "game.zip"},
     "Game.exe"},
};

class LayoutTest : public InstallFixture, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(LayoutTest, UnpacksAndRecords) {
  const auto& c = GetParam();
  ASSERT_TRUE(install("space-race", publish_zip("game.zip", c.entries), c.exe));
  const fs::path game = home.games() / "space-race";
  EXPECT_EQ(list_tree(game), c.tree);
  if (c.recorded_exe == "Game.exe" || c.recorded_exe == "bin/Game.exe") {
    EXPECT_EQ(read_file(game / c.recorded_exe), "MZ");
  }
  // Nothing escaped into the games root or the studio folder.
  EXPECT_EQ(games_root_tree().front(), "space-race/");
  EXPECT_FALSE(fs::exists(home.studio() / "evil.dll"));
  EXPECT_FALSE(fs::exists(home.root() / "evil.dll"));
  const auto entry = registry().at("space-race");
  EXPECT_EQ(entry.exe_relative_path, c.recorded_exe);
  EXPECT_EQ(entry.install_dir, corvelle::testing::path_utf8(game));
  expect_no_leftovers("space-race");
}

INSTANTIATE_TEST_SUITE_P(Archives, LayoutTest, ::testing::ValuesIn(kLayouts), [](const auto& test) {
  std::string name;
  for (char c : std::string(test.param.title)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
});

TEST_F(InstallFixture, ManifestWithoutZipOrExeChangesNothing) {
  EXPECT_EQ(install("g", server.url("/files/none.zip"), std::nullopt).error(), "exe missing");
  Manifest neither{"g", "1", std::nullopt, std::nullopt, std::nullopt};
  EXPECT_EQ(install_game(neither, events).error(), "zip missing");
  EXPECT_FALSE(fs::exists(home.studio()));
}

TEST_F(InstallFixture, FailuresBeforeAnyGameFileIsWritten) {
  const std::string good = publish_zip("good.zip", kSpaceRace);
  const std::string encrypted = publish_file("encrypted.zip", fixture("encrypted.zip"));
  struct Case {
    std::string id;
    std::string url;
    std::string exe;
    std::string error;  // a trailing '*' means "starts with"
  };
  const Case kCases[] = {
      {"", good, "Game.exe", "Protected path"},
      {".", good, "Game.exe", "Protected path"},
      {"..", good, "Game.exe", "Protected path"},
      {"a/b", good, "Game.exe", "Protected path"},
      {"a\\b", good, "Game.exe", "Protected path"},
      {"C:", good, "Game.exe", "Protected path"},
      {".corvelle", good, "Game.exe", "Protected path"},  // where installs work
      {".Corvelle", good, "Game.exe", "Protected path"},  // the same folder where case is ignored
      {"g", "", "Game.exe", "builder error"},
      {"g", server.url("/files/absent.zip"), "Game.exe", "invalid Zip archive: *"},
      {"g", encrypted, "Game.exe", archive::kPasswordRequired},
      {"g", good, "SpaceRace", "exe path became empty after normalization"},
      {"g", good, "\\//\\", "exe path became empty after normalization"},
  };
  for (const auto& c : kCases) {
    const auto result = install(c.id, c.url, c.exe);
    ASSERT_FALSE(result) << c.id << " " << c.url;
    if (c.error.back() == '*') {
      EXPECT_TRUE(result.error().starts_with(c.error.substr(0, c.error.size() - 1))) << result.error();
    } else {
      EXPECT_EQ(result.error(), c.error);
    }
    EXPECT_EQ(games_root_tree(), std::vector<std::string>{}) << c.id << " " << c.url;
    EXPECT_TRUE(registry().empty());
    expect_no_leftovers("g");
  }
}

// Windows does not open such names as written: "x." and "x " are game
// "x"'s folder, "..." the games root itself, a device name no folder at all.
// There they are refused before anything is written; elsewhere each is a
// folder of its own.
TEST_F(InstallFixture, NamesThatWindowsAltersAreRefusedThereOnly) {
  const std::string url = publish_zip("game.zip", {{"Game.exe", "MZ"}});
  const std::string other = publish_zip("other.zip", {{"Game.exe", "MZ other"}});
  ASSERT_TRUE(install("x", url));
  for (const char* id : {"x.", "x ", "...", "CON", "nul.txt", "Com9", "LPT1.tar.gz"}) {
    const auto result = install(id, other);
#ifdef _WIN32
    ASSERT_FALSE(result) << id;
    EXPECT_EQ(result.error(), "Protected path") << id;
    EXPECT_EQ(registry().count(id), 0u) << id;
#else
    ASSERT_TRUE(result) << id << ": " << result.error();
    EXPECT_EQ(read_file(home.games() / id / "Game.exe"), "MZ other") << id;
#endif
    EXPECT_EQ(read_file(home.games() / "x" / "Game.exe"), "MZ") << id;
  }
  EXPECT_EQ(registry().at("x").install_dir, corvelle::testing::path_utf8(home.games() / "x"));
}

// Two entries whose names differ but land on one file of the game folder:
// the archive is refused, naming both, before any game file is written, in
// either order. The letter-case and trailing-dot forms are one file only
// where the file system says so; elsewhere they install side by side.
TEST_F(InstallFixture, TwoNamesForOneFileAreRefusedBeforeAnythingIsWritten) {
  struct Case {
    const char* first;
    const char* second;
    bool one_file_only_on_windows;
  };
  const Case kCases[] = {
      {"d/x.bin", "d//x.bin", false}, {"d//x.bin", "d/x.bin", false}, {"d/x.bin", "d/./x.bin", false},
      {"./x.bin", "x.bin", false},    {"d/x.bin", "D/X.BIN", true},   {"D/X.BIN", "d/x.bin", true},
      {"x.bin", "x.bin.", true},      {"x.bin.", "x.bin", true},      {"x.bin", "x.bin  ", true},
      {"d. /x.bin", "d/x.bin", true}, {"café.dat", "CAFÉ.DAT", true},
  };
#ifdef _WIN32
  constexpr bool kWindows = true;
#else
  constexpr bool kWindows = false;
#endif
  using corvelle::testing::utf8_path;
  int archive = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.first) + " then " + c.second);
    const std::string url = publish_zip(
        "alias" + std::to_string(++archive) + ".zip",
        {{"Game.exe", "MZ"}, {c.first, std::string(300000, 'a')}, {c.second, std::string(200000, 'b')}});
    if (c.one_file_only_on_windows && !kWindows) {
      const auto result = install("side-by-side", url);
      ASSERT_TRUE(result) << result.error();
      const fs::path game = home.games() / "side-by-side";
      EXPECT_EQ(read_file(game / utf8_path(c.first)), std::string(300000, 'a'));
      EXPECT_EQ(read_file(game / utf8_path(c.second)), std::string(200000, 'b'));
      continue;
    }
    const auto result = install("alias", url);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), std::string("invalid Zip archive: Entries \"") + c.first + "\" and \"" +
                                  c.second + "\" name the same file");
    EXPECT_FALSE(fs::exists(home.games() / "alias"));
    expect_no_leftovers("alias");
  }
  EXPECT_FALSE(registry().contains("alias"));
}

// Declared sizes are the archive's word. One entry claiming 2^63 bytes fits
// no disk, and neither do two, whose sum must not wrap to nearly nothing:
// both are refused for room before any game file is written.
TEST_F(InstallFixture, DeclaredSizesThatFitNoDiskAreRefusedWhateverTheirSum) {
  using archive::testing::BuilderEntry;
  const auto claiming_2_63 = [](const std::string& name) {
    BuilderEntry entry{.name = name, .content = std::string(65536, 'z'), .method = 8};
    entry.stored = archive::testing::raw_deflate(entry.content);
    entry.uncompressed_size = std::uint64_t{1} << 63;
    entry.zip64 = true;
    return entry;
  };
  const BuilderEntry game{.name = "Game.exe", .content = "MZ"};
  const std::vector<BuilderEntry> kArchives[] = {
      {game, claiming_2_63("a.pak")},
      {game, claiming_2_63("a.pak"), claiming_2_63("b.pak")},
  };
  int archive = 0;
  for (const auto& entries : kArchives) {
    SCOPED_TRACE(entries.size() - 1);
    const fs::path file = scratch.path() / ("huge" + std::to_string(++archive) + ".zip");
    write_file(file, archive::testing::build_zip(entries));
    const auto result = install("huge", publish_file(file.filename().string(), file));
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with("Not enough disk space: ")) << result.error();
    EXPECT_EQ(games_root_tree(), std::vector<std::string>{});
    expect_no_leftovers("huge");
  }
}

TEST_F(InstallFixture, VersionIsRecordedAsGivenOrDefaulted) {
  const std::string url = publish_zip("game.zip", {{"Game.exe", "MZ"}});
  ASSERT_TRUE(install("absent", url, "Game.exe", std::nullopt));
  ASSERT_TRUE(install("empty", url, "Game.exe", ""));
  ASSERT_TRUE(install("given", url, "Game.exe", "2.1.0"));
  const auto games = registry();
  EXPECT_EQ(games.at("absent").version, "0.0.0");
  EXPECT_EQ(games.at("empty").version, "");
  EXPECT_EQ(games.at("given").version, "2.1.0");
}

TEST_F(InstallFixture, AnEmptyArchiveInstallsAnEmptyFolder) {
  ASSERT_TRUE(install("empty", publish_zip("empty.zip", {}), "Game.exe"));
  EXPECT_TRUE(fs::is_directory(home.games() / "empty"));
  EXPECT_TRUE(list_tree(home.games() / "empty").empty());
  EXPECT_EQ(registry().at("empty").exe_relative_path, "Game.exe");
}

TEST_F(InstallFixture, AnArchiveOfInfoZipInstallsByteForByte) {
  // voyage.zip is Info-ZIP's, made at build time (make_fixtures.py) from these contents.
  std::string big;
  for (int i = 0; i < 300000; ++i)
    big += std::to_string(static_cast<long long>(i) * 7919 % 104729) + (i % 13 ? " " : "\n");
  ASSERT_TRUE(install("voyage", publish_file("voyage.zip", fixture("voyage.zip")), "Voyage/Voyage.x86_64"));
  const fs::path game = home.games() / "voyage";
  EXPECT_EQ(read_file(game / "Voyage.x86_64"),
            "\x7f"
            "ELF");
  EXPECT_EQ(read_file(game / "data" / "big.txt"), big);
  for (int i = 0; i < 40; ++i) {
    EXPECT_EQ(read_file(game / "data" / "levels" / ("level" + std::to_string(i))),
              std::string(i * 37, 'a' + i % 26));
  }
  EXPECT_EQ(registry().at("voyage").exe_relative_path, "Voyage.x86_64");
}

// POSIX only: Unix file modes from the archive.
#ifndef _WIN32
TEST_F(InstallFixture, UnixPermissionsAreAppliedWithoutSpecialBits) {
  ::umask(022);
  struct Case {
    const char* name;
    int archived;
    int expected;
  };
  constexpr Case kCases[] = {
      {"run.sh", 0755, 0755},  {"secret.cfg", 0600, 0600}, {"readme.txt", 0444, 0644},
      {"setuid", 04755, 0755}, {"world", 0777, 0755},
  };
  std::vector<ZipEntrySpec> entries;
  for (const auto& c : kCases) entries.push_back({c.name, "x", c.archived});
  ASSERT_TRUE(install("perm", publish_zip("perm.zip", entries), "run.sh"));
  for (const auto& c : kCases) {
    struct stat info {};
    ASSERT_EQ(::stat((home.games() / "perm" / c.name).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, static_cast<mode_t>(c.expected)) << c.name;
  }
}
#endif

// POSIX only: the executable bit; Windows has none.
#ifndef _WIN32
TEST_F(InstallFixture, TheRecordedExecutableOfAWindowsArchiveBecomesExecutable) {
  ::umask(022);
  ASSERT_TRUE(install("win",
                      publish_zip("win.zip", {{"Top/bin/Game.x86_64", "ELF", std::nullopt},
                                              {"Top/data.pak", "pak", std::nullopt}}),
                      "Top\\bin\\Game.x86_64"));
  struct stat info {};
  ASSERT_EQ(::stat((home.games() / "win" / "bin" / "Game.x86_64").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0755u);
  ASSERT_EQ(::stat((home.games() / "win" / "data.pak").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
}
#endif

// POSIX only: file modes and links outside the release.
#ifndef _WIN32
// The manifest's exe names the file whose mode the installer changes: one
// that leads out of the release (by ".." or by an absolute path left once
// the top folder is removed) is recorded as given, and the file it names
// stays as it was.
TEST_F(InstallFixture, AnExecutableOutsideTheReleaseIsNeverTouched) {
  ::umask(022);
  const fs::path victim = home.root() / "victim.txt";
  write_file(victim, "mine");
  fs::permissions(victim, fs::perms(0644));
  std::string climb;
  for (int i = 0; i < 40; ++i) climb += "../";
  const std::string outside = victim.relative_path().string();
  struct Case {
    const char* title;
    std::string exe;
    std::string recorded;
  };
  const Case kCases[] = {
      {"parent components", climb + outside, climb + outside},
      {"parent components with backslashes", "..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\" + outside,
       "../../../../../../../../../../../" + outside},
      {"an absolute path under the top folder", "Top//" + outside, "/" + outside},
  };
  const std::string url = publish_zip("top.zip", {{"Top/Game.exe", "MZ", std::nullopt}});
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.title);
    ASSERT_TRUE(install("outside", url, c.exe));
    EXPECT_EQ(registry().at("outside").exe_relative_path, c.recorded);
    struct stat info {};
    ASSERT_EQ(::stat(victim.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    EXPECT_EQ(read_file(victim), "mine");
  }
}
#endif

// POSIX only: /dev/shm as another file system, reached through a symbolic link.
#ifndef _WIN32
// Players keep big libraries on another disk, through a link or a mount. A
// rename across file systems fails, so the attempt must work on the games
// root's own file system: install, update and leave nothing behind there.
TEST_F(InstallFixture, AGamesRootOnAnotherFileSystemInstallsAndUpdates) {
  std::string pattern = "/dev/shm/corvelle-games-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path other_disk = pattern;
  struct RemoveAtEnd {
    fs::path path;
    ~RemoveAtEnd() { fs::remove_all(path); }
  } cleanup{other_disk};
  struct stat here {
  }, there{};
  ASSERT_EQ(::stat(home.root().c_str(), &here), 0);
  ASSERT_EQ(::stat(other_disk.c_str(), &there), 0);
  if (here.st_dev == there.st_dev) GTEST_SKIP() << "/dev/shm is on the same file system as /tmp here";
  fs::create_directories(home.studio());
  fs::create_directory_symlink(other_disk, home.games());

  ASSERT_TRUE(install("voyage", publish_zip("v1.zip", {{"Game.exe", "v1"}, {"old.pak", "old"}}), "Game.exe",
                      "1.0.0"));
  const auto updated = install("voyage", publish_zip("v2.zip", {{"Game.exe", "v2"}}), "Game.exe", "2.0.0");
  ASSERT_TRUE(updated) << updated.error();
  EXPECT_EQ(list_tree(other_disk / "voyage"), std::vector<std::string>{"Game.exe"});
  EXPECT_EQ(read_file(other_disk / "voyage" / "Game.exe"), "v2");
  EXPECT_EQ(registry().at("voyage").version, "2.0.0");
  EXPECT_EQ(registry().at("voyage").install_dir, (home.games() / "voyage").string());
  expect_no_leftovers("voyage");
}
#endif

// POSIX only: only POSIX paths can hold bytes that are not UTF-8.
#ifndef _WIN32
// A data folder named in another encoding than UTF-8: the game installs
// there, and the registry (JSON, so UTF-8) shows the bytes it cannot carry
// as U+FFFD.
TEST_F(InstallFixture, ADataFolderWhosePathIsNotUtf8Installs) {
  const fs::path data = home.root() /
                        "donn\xE9"
                        "es";
  const corvelle::testing::ScopedEnv data_folder("CORVELLE_DATA_DIR", data.string());
  const auto result = install("voyage", publish_zip("v1.zip", {{"Game.exe", "v1"}}));
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(read_file(data / "CorvelleStudio" / "Games" / "voyage" / "Game.exe"), "v1");
  const auto recorded = registry();
  EXPECT_EQ(recorded.at("voyage").install_dir, (home.root() /
                                                "donn\xEF\xBF\xBD"
                                                "es" /
                                                "CorvelleStudio" / "Games" / "voyage")
                                                   .string());
  EXPECT_NO_THROW(library::registry_to_json(recorded).dump());
  // An update goes through recovery and the pending record as well.
  ASSERT_TRUE(install("voyage", publish_zip("v2.zip", {{"Game.exe", "v2"}}), "Game.exe", "2.0.0"));
  EXPECT_EQ(read_file(data / "CorvelleStudio" / "Games" / "voyage" / "Game.exe"), "v2");
}
#endif

// An archive from a server that honours ranges is unpacked as it arrives,
// from the directory read first; one from a server that ignores them is
// checked whole after the download, then unpacked.
TEST_F(InstallFixture, ReportsProgressForEveryPhase) {
  std::vector<ZipEntrySpec> entries;
  for (int i = 0; i < 20; ++i) entries.push_back({"Game/f" + std::to_string(i), std::string(1000, 'x')});
  const fs::path file = make_zip(scratch.path() / "progress.zip", entries);
  const auto size = fs::file_size(file);
  struct Case {
    const char* name;
    corvelle::testing::RangeSupport support;
    std::vector<std::string> phases;
  };
  const Case cases[] = {
      {"ranges honoured", corvelle::testing::RangeSupport::Honoured, {"download", "unpack"}},
      {"ranges ignored", corvelle::testing::RangeSupport::Ignored, {"download", "verify", "unpack"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    corvelle::testing::RangeServer range_server;
    range_server.set_file({read_file(file), "", ""});
    range_server.set_range_support(c.support);
    const std::size_t earlier = events.payloads("install-progress").size();
    ASSERT_TRUE(install("prog", range_server.url(), "Game/f0"));
    auto payloads = events.payloads("install-progress");
    payloads.erase(payloads.begin(), payloads.begin() + static_cast<std::ptrdiff_t>(earlier));
    ASSERT_FALSE(payloads.empty());
    std::vector<std::string> phases;
    for (const auto& p : payloads) {
      EXPECT_EQ(p["gameId"], "prog");
      if (phases.empty() || phases.back() != p["phase"]) phases.push_back(p["phase"]);
    }
    EXPECT_EQ(phases, c.phases);
    const auto& last = payloads.back();
    EXPECT_EQ(last["entriesDone"], 20);
    EXPECT_EQ(last["entriesTotal"], 20);
    EXPECT_EQ(last["receivedBytes"], size);
    // The last download event has every byte and the declared length.
    nlohmann::json last_download;
    for (const auto& p : payloads) {
      if (p["phase"] == "download") last_download = p;
    }
    EXPECT_EQ(last_download["receivedBytes"], size);
    EXPECT_EQ(last_download["totalBytes"], size);
  }
}

TEST_F(InstallFixture, AMatchingChecksumInstalls) {
  // Its digest was taken by Python's hashlib at build time, in upper case.
  const std::string digest = read_file(fixture("sum.zip.sum"));
  ASSERT_TRUE(install("sum", publish_file("sum.zip", fixture("sum.zip")), "Game.exe", "1", digest));
  EXPECT_TRUE(fs::exists(home.games() / "sum" / "Game.exe"));
}

// Names with accents, CJK and emoji, in the archive and in the data folder's
// own path, reach the disk as those characters and read back whole; the
// registry names them in UTF-8.
TEST_F(InstallFixture, NamesOutsideAsciiRoundTrip) {
  using corvelle::testing::path_utf8;
  using corvelle::testing::utf8_path;
  const fs::path root = scratch.path() / utf8_path("Joueur é 中文 🎮");
  fs::create_directories(root);
  const corvelle::testing::ScopedEnv data_folder("CORVELLE_DATA_DIR", path_utf8(root));
  const std::string url =
      publish_zip("jeu.zip", {{"Jeu/café.txt", "crème"}, {"Jeu/中文/说明.txt", "说明"}, {"Jeu/🎮.exe", "MZ"}});
  ASSERT_TRUE(install("jeu", url, "Jeu/🎮.exe"));

  const fs::path game = root / "CorvelleStudio" / "Games" / "jeu";
  EXPECT_EQ(read_file(game / utf8_path("café.txt")), "crème");
  EXPECT_EQ(read_file(game / utf8_path("中文") / utf8_path("说明.txt")), "说明");
  EXPECT_EQ(read_file(game / utf8_path("🎮.exe")), "MZ");
  EXPECT_EQ(list_tree(game), (std::vector<std::string>{"café.txt", "中文/", "中文/说明.txt", "🎮.exe"}));
  const auto entry = registry().at("jeu");
  EXPECT_EQ(entry.install_dir, path_utf8(game));
  EXPECT_EQ(entry.exe_relative_path, "🎮.exe");
}

}  // namespace
}  // namespace corvelle::installer::testing
