// verify_game on a release installed by install_game: a flipped byte, a file
// cut short and a deleted file are found, files the player added are not
// looked at, and a game without an index says so.
#include "integrity/verify_game.h"

#include "integrity/internal/integrity_texts.h"
#include "integrity_fixture.h"
#include "library/file_index.h"
#include "library/store.h"

namespace corvelle::integrity::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

using VerifyGame = IntegrityTest;

TEST_F(VerifyGame, AnIntactReleaseIsAllGood) {
  const auto answer = verify_game("demo", m_events);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, ordered_json::parse(R"({"checked": 5, "damaged": [], "missing": []})"));
}

TEST_F(VerifyGame, FindsAFlippedByteAShortFileAndADeletedOneButIgnoresThePlayersFiles) {
  damage_three_files();
  const auto answer = verify_game("demo", m_events);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer,
            ordered_json::parse(
                R"({"checked": 5, "damaged": ["data/a.txt", "levels/l1.dat"], "missing": ["data/b.txt"]})"));
}

TEST_F(VerifyGame, AFolderInPlaceOfAFileIsDamaged) {
  fs::remove(file("run.sh"));
  fs::create_directories(file("run.sh"));
  const auto answer = verify_game("demo", m_events);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ((*answer)["damaged"], ordered_json::array({"run.sh"}));
}

TEST_F(VerifyGame, ReportsFilesAndBytesAndEndsAtTheTotals) {
  const auto answer = verify_game("demo", m_events);
  ASSERT_TRUE(answer) << answer.error();
  const auto progress = m_events.payloads(kVerifyProgressEvent);
  ASSERT_FALSE(progress.empty());
  std::uint64_t total = 0;
  for (const auto& [name, content] : m_files) total += content.size();
  EXPECT_EQ(progress.back(), nlohmann::json({{"gameId", "demo"},
                                             {"filesDone", 5},
                                             {"filesTotal", 5},
                                             {"bytesDone", total},
                                             {"bytesTotal", total}}));
  for (std::size_t i = 1; i < progress.size(); ++i) {
    EXPECT_LE(progress[i - 1]["bytesDone"], progress[i]["bytesDone"]);
  }
}

TEST_F(VerifyGame, AGameWithoutAnIndexSaysSo) {
  // As a game installed before indexes were kept: recorded, files there.
  ASSERT_TRUE(library::remove_file_index("demo"));
  for (const char* game : {"demo", "never-installed", "..", ""}) {
    const auto answer = verify_game(game, m_events);
    ASSERT_FALSE(answer) << game;
    EXPECT_EQ(answer.error(), kNoFileIndex) << game;
  }
}

}  // namespace
}  // namespace corvelle::integrity::testing
