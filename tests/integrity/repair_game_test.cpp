// repair_game on a release installed by install_game, against the range
// server: only the damaged and missing files' entries are fetched (the
// server counts the bytes), and every way ranges fail to serve ends with the
// whole archive and the same repaired game.
#include "integrity/repair_game.h"

#include "integrity/internal/integrity_texts.h"
#include "integrity/verify_game.h"
#include "integrity_fixture.h"
#include "library/file_index.h"

namespace corvelle::integrity::testing {
namespace {

namespace fs = std::filesystem;
using corvelle::testing::RangeSupport;
using corvelle::testing::read_file;
using corvelle::testing::ServedFile;

class RepairGame : public IntegrityTest {
 protected:
  void expect_release_intact() {
    for (const auto& [name, content] : m_files) EXPECT_EQ(read_file(file(name)), content) << name;
    const auto answer = verify_game("demo", m_events);
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ((*answer)["damaged"].size() + (*answer)["missing"].size(), 0u) << answer->dump();
    EXPECT_EQ(read_file(file("saves/slot1.sav")), "the player's own");
    // The work folder is gone: nothing of the repair stays.
    EXPECT_FALSE(fs::exists(m_home.games() / ".corvelle" / "Staging" / "demo"));
  }
  std::uint64_t big_file_size() const { return m_files[2].second.size(); }
};

TEST_F(RepairGame, FetchesOnlyTheDamagedAndMissingEntries) {
  damage_three_files();
  const std::uint64_t sent_before = m_server.body_bytes_sent();
  const std::size_t requests_before = m_server.requests().size();

  const auto repaired = repair_game(manifest(), m_events);
  ASSERT_TRUE(repaired) << repaired.error();
  expect_release_intact();

  const std::uint64_t sent = m_server.body_bytes_sent() - sent_before;
  // The archive's end (its last 64 KiB), then the three entries in one
  // request: a.txt on its own, b.txt and l1.dat side by side, so two ranges
  // in parts. The 4 MiB of big.pak stay on the server.
  EXPECT_LT(sent, 512u * 1024) << "of an archive of " << m_archive.size();
  const auto requests = m_server.requests();
  ASSERT_EQ(requests.size() - requests_before, 2u);
  EXPECT_TRUE(requests[requests_before].range->starts_with("bytes=-")) << *requests[requests_before].range;
  const std::string& entries = *requests[requests_before + 1].range;
  EXPECT_EQ(std::count(entries.begin(), entries.end(), ','), 1) << entries;
  EXPECT_EQ(requests[requests_before + 1].if_range, "\"release-1\"");
}

// Without ETag or Last-Modified, and from a store that answers several
// ranges with the whole file: still only the entries, one range a request,
// then the archive's end again.
TEST_F(RepairGame, WithoutValidatorsFromAStoreThatAnswersOneRangeOnlyTheEntriesAreFetched) {
  damage_three_files();
  m_server.set_file({m_archive, "", ""});
  m_server.set_several_ranges({corvelle::testing::SeveralRangesManner::WholeFile});
  const std::size_t requests_before = m_server.requests().size();
  const auto repaired = repair_game(manifest(), m_events);
  ASSERT_TRUE(repaired) << repaired.error();
  expect_release_intact();
  const auto requests = m_server.requests();
  // The end; two ranges refused at their head; one each; the end again.
  ASSERT_EQ(requests.size() - requests_before, 5u);
  for (std::size_t i = requests_before; i < requests.size(); ++i) {
    EXPECT_TRUE(requests[i].range);
    EXPECT_FALSE(requests[i].if_range);
  }
  EXPECT_EQ(requests.back().range, "bytes=" + std::to_string(m_archive.size() - (64 * 1024 + 22)) + "-" +
                                       std::to_string(m_archive.size() - 1));
}

TEST_F(RepairGame, AnIntactReleaseFetchesNothing) {
  const std::size_t requests_before = m_server.requests().size();
  const auto repaired = repair_game(manifest(), m_events);
  ASSERT_TRUE(repaired) << repaired.error();
  EXPECT_EQ(m_server.requests().size(), requests_before);
}

struct FallBackCase {
  const char* title;
  RangeSupport support;                       // from the repair's first request
  std::optional<RangeSupport> support_later;  // from its second request
  bool new_entity_tag_later = false;          // likewise
  friend void PrintTo(const FallBackCase& c, std::ostream* os) { *os << c.title; }
};

class RepairFallsBack : public RepairGame, public ::testing::WithParamInterface<FallBackCase> {};

TEST_P(RepairFallsBack, ToTheWholeArchiveAndRepairsAllTheSame) {
  const auto& c = GetParam();
  damage_three_files();
  const std::size_t first = m_server.requests().size();
  m_server.set_range_support(c.support);
  if (c.support_later || c.new_entity_tag_later) {
    std::optional<ServedFile> retagged;
    if (c.new_entity_tag_later) retagged = ServedFile{m_archive, "\"release-2\"", ""};
    m_server.schedule({first + 1, retagged, c.support_later});
  }
  const std::uint64_t sent_before = m_server.body_bytes_sent();
  const auto repaired = repair_game(manifest(), m_events);
  ASSERT_TRUE(repaired) << repaired.error();
  expect_release_intact();
  EXPECT_GE(m_server.body_bytes_sent() - sent_before, big_file_size());
  // The last request asked for no range: it is the whole archive.
  EXPECT_FALSE(m_server.requests().back().range.has_value());
}

const FallBackCase kFallBacks[] = {
    {"server without ranges", RangeSupport::Ignored, std::nullopt, false},
    {"ranges dropped after the archive's end", RangeSupport::Honoured, RangeSupport::Ignored, false},
    {"archive replaced after its end was read", RangeSupport::Honoured, std::nullopt, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, RepairFallsBack, ::testing::ValuesIn(kFallBacks));

TEST_F(RepairGame, SeveralRangesAnsweredAsOneSpanServeAsWell) {
  damage_three_files();
  m_server.set_range_support(RangeSupport::SpanningOne);
  const auto repaired = repair_game(manifest(), m_events);
  ASSERT_TRUE(repaired) << repaired.error();
  expect_release_intact();
  EXPECT_TRUE(m_server.requests().back().range.has_value());
}

TEST_F(RepairGame, RefusesAnotherVersionAGameWithoutIndexAndOneNotInstalled) {
  damage_three_files();
  auto other_version = manifest("1.0.1");
  EXPECT_EQ(repair_game(other_version, m_events).error(), kRepairNeedsInstalledVersion);
  auto no_version = manifest();
  no_version.version.reset();  // "0.0.0"
  EXPECT_EQ(repair_game(no_version, m_events).error(), kRepairNeedsInstalledVersion);
  auto unknown = manifest();
  unknown.id = "unknown";
  EXPECT_EQ(repair_game(unknown, m_events).error(), "Game not installed");
  auto no_zip = manifest();
  no_zip.zip.reset();
  EXPECT_EQ(repair_game(no_zip, m_events).error(), "zip missing");
  ASSERT_TRUE(library::remove_file_index("demo"));
  EXPECT_EQ(repair_game(manifest(), m_events).error(), kNoFileIndex);
  // Nothing was fetched or put back.
  EXPECT_FALSE(fs::exists(file("data/b.txt")));
}

TEST_F(RepairGame, AnArchiveThatNoLongerHoldsTheInstalledFileIsRefused) {
  damage_three_files();
  ReleaseFiles changed = m_files;
  changed[1].second += "a patch nobody announced";
  m_server.set_file({make_release_archive(m_scratch.path(), changed), "\"release-1b\"", ""});
  const auto repaired = repair_game(manifest(), m_events);
  ASSERT_FALSE(repaired);
  EXPECT_EQ(repaired.error(), std::string(kArchiveNotTheRelease) + "data/a.txt");
}

}  // namespace
}  // namespace corvelle::integrity::testing
