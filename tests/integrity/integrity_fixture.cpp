/*
 * Builds the same small release on each run, packs it with a Python script, serves it and installs
 * it. SetUp() must keep that order: install_game() downloads from the server, which needs the
 * archive first. damage_three_files() changes only the installed copy, so m_files remains the
 * expected content.
 */
#include "integrity_fixture.h"

#include <random>

namespace corvelle::integrity::testing {

namespace fs = std::filesystem;
using corvelle::testing::read_file;
using corvelle::testing::write_file;

ReleaseFiles demo_release() {
  // The fixed seed repeats the same bytes, and noise hardly compresses, so this entry stays near 4
  // MiB in the archive.
  std::mt19937 noise(7);
  std::string big(4u << 20, '\0');
  for (char& c : big) c = static_cast<char>(noise());
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "line " + std::to_string(i) + " of the level\n";
  return {{"run.sh", "#!/bin/sh\necho game\n"},
          {"data/a.txt", text},
          {"data/big.pak", big},
          {"data/b.txt", text + "b"},
          {"levels/l1.dat", std::string(30000, 'L') + text}};
}

std::string make_release_archive(const fs::path& scratch, const ReleaseFiles& files) {
  const fs::path root = scratch / "release";
  fs::remove_all(root);
  std::string command = std::string("python3 '") + CORVELLE_MAKE_RELEASE_SCRIPT + "' '" +
                        (scratch / "release.zip").string() + "' '" + root.string() + "'";
  for (const auto& [name, content] : files) {
    write_file(root / "Game" / name, content);
    command += " 'Game/" + name + "'";
  }
  // EXPECT and not ASSERT, which cannot be used in a function that returns a value.
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return read_file(scratch / "release.zip");
}

void IntegrityTest::SetUp() {
  m_files = demo_release();
  m_archive = make_release_archive(m_scratch.path(), m_files);
  m_server.set_file({m_archive, "\"release-1\"", ""});
  const auto installed = installer::install_game(manifest(), m_events);
  ASSERT_TRUE(installed) << installed.error();
}

void IntegrityTest::damage_three_files() {
  std::string a = read_file(file("data/a.txt"));
  // Flipping one bit keeps the size, so only the content gives this damage away.
  a[100] = static_cast<char>(a[100] ^ 0x01);
  write_file(file("data/a.txt"), a);
  fs::resize_file(file("levels/l1.dat"), 1000);
  fs::remove(file("data/b.txt"));
  write_file(file("saves/slot1.sav"), "the player's own");
}

}  // namespace corvelle::integrity::testing
