// The end of an archive fetched with ranges from the range server of
// tests/support, before the rest: its table of contents, or the reason it
// cannot be had (which sends an install back to a whole download).
#include "release/internal/remote_archive_tail.h"

#include <gtest/gtest.h>

#include "archive/zip_errors.h"
#include "support.h"
#include "support/range_server.h"

namespace corvelle::installer::testing {
namespace {

using corvelle::testing::RangeServer;
using corvelle::testing::RangeSupport;
using corvelle::testing::ServedFile;
using release::fetch_remote_archive_tail;
using release::kNoRanges;
using release::kWrongRange;
using release::RemoteArchiveTail;

// Entries named long enough that 2000 of them make a central directory
// larger than the first range the fetch asks for.
std::vector<ZipEntrySpec> entries(std::size_t count) {
  std::vector<ZipEntrySpec> specs{{"Game/Game.exe", "run"}};
  for (std::size_t i = 1; i < count; ++i)
    specs.push_back({"Game/data/" + std::string(120, 'a' + i % 26) + std::to_string(i) + ".cfg", "v"});
  return specs;
}

class RemoteTailTest : public ::testing::Test {
 protected:
  ServedFile serve(std::size_t count, std::string etag = "\"v1\"", std::string modified = "") {
    ServedFile file{read_file(make_zip(scratch.path() / "game.zip", entries(count))), std::move(etag),
                    std::move(modified)};
    server.set_file(file);
    return file;
  }

  Result<RemoteArchiveTail> fetch() { return fetch_remote_archive_tail({server.url(), std::nullopt, {}}); }

  TempFolder scratch;
  RangeServer server;
};

struct DirectorySize {
  const char* label;
  std::size_t entries;
  std::vector<std::string> ranges;  // asked for, in order; "FROM" stands for the directory's offset
  friend void PrintTo(const DirectorySize& c, std::ostream* os) { *os << c.label; }
};

class RemoteTailSizes : public RemoteTailTest, public ::testing::WithParamInterface<DirectorySize> {};

TEST_P(RemoteTailSizes, FetchesTheEndThenWhatTheDirectoryStillNeeds) {
  const DirectorySize& c = GetParam();
  const ServedFile served = serve(c.entries);
  auto tail = fetch();
  ASSERT_TRUE(tail) << tail.error();
  EXPECT_EQ(tail->validator, "\"v1\"");
  EXPECT_EQ(tail->tail.archive_size, served.body.size());
  ASSERT_EQ(tail->directory->entries.size(), c.entries);
  EXPECT_EQ(tail->directory->entries[0].info.name, "Game/Game.exe");
  EXPECT_EQ(tail->directory->entries.back().info.name, entries(c.entries).back().name);
  // The tail is the archive's own last bytes.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(tail->tail.bytes.data()), tail->tail.bytes.size()),
            served.body.substr(tail->tail.offset));

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), c.ranges.size());
  EXPECT_EQ(requests[0].range, c.ranges[0]);
  EXPECT_FALSE(requests[0].if_range);
  if (c.ranges.size() > 1) {
    const std::uint64_t from = tail->tail.offset;
    EXPECT_EQ(requests[1].range,
              "bytes=" + std::to_string(from) + "-" + std::to_string(served.body.size() - 262144 - 1));
    EXPECT_EQ(requests[1].if_range, "\"v1\"");
    EXPECT_LE(from, tail->directory->offset);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Tail, RemoteTailSizes,
    ::testing::Values(DirectorySize{"SmallArchive", 3, {"bytes=-262144"}},
                      DirectorySize{"DirectoryLargerThanTheFirstRange", 2000, {"bytes=-262144", "FROM"}}),
    [](const auto& test_case) { return std::string(test_case.param.label); });

TEST_F(RemoteTailTest, LastModifiedServesWhenThereIsNoStrongEntityTag) {
  serve(3, "W/\"weak\"", "Wed, 16 Dec 2026 09:00:00 GMT");
  auto tail = fetch();
  ASSERT_TRUE(tail) << tail.error();
  EXPECT_EQ(tail->validator, "Wed, 16 Dec 2026 09:00:00 GMT");
}

// Without a strong ETag or a Last-Modified the end still comes, tied to the
// archive by its length only; whoever uses it checks the rest.
TEST_F(RemoteTailTest, WithoutValidatorTheEndComesWithTheLengthAlone) {
  for (const std::string etag : {"", "W/\"v1\""}) {
    const ServedFile served = serve(2000, etag);
    const std::size_t before = server.requests().size();
    auto tail = fetch();
    ASSERT_TRUE(tail) << tail.error();
    EXPECT_EQ(tail->validator, "");
    EXPECT_EQ(tail->directory->entries.size(), 2000u);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), before + 2);
    EXPECT_FALSE(requests[before + 1].if_range);
  }
}

struct Refusal {
  const char* label;
  RangeSupport support;
  std::string etag;
  std::string body;  // empty: an archive
  std::string error;
  friend void PrintTo(const Refusal& c, std::ostream* os) { *os << c.label; }
};

class RemoteTailRefusals : public RemoteTailTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(RemoteTailRefusals, SaysWhyTheEndCannotBeHad) {
  const Refusal& c = GetParam();
  serve(2000, c.etag);
  if (!c.body.empty()) server.set_file({c.body, c.etag, ""});
  server.set_range_support(c.support);
  auto tail = fetch();
  ASSERT_FALSE(tail);
  EXPECT_EQ(tail.error(), c.error);
}

INSTANTIATE_TEST_SUITE_P(
    Tail, RemoteTailRefusals,
    ::testing::Values(Refusal{"NoRanges", RangeSupport::Ignored, "\"v1\"", "", kNoRanges},
                      // The second range starts a byte early: the first, a suffix, is right.
                      Refusal{"WrongContentRange", RangeSupport::WrongStart, "\"v1\"", "", kWrongRange},
                      Refusal{"NotAnArchive", RangeSupport::Honoured, "\"v1\"", std::string(300000, '<'),
                              archive::kNoEndOfCentralDirectory}),
    [](const auto& test_case) { return std::string(test_case.param.label); });

TEST_F(RemoteTailTest, AnUnreachableServerAnswersTheSendError) {
  auto tail = fetch_remote_archive_tail({"http://127.0.0.1:9/game.zip", std::nullopt, {}});
  ASSERT_FALSE(tail);
  EXPECT_EQ(tail.error(), "error sending request for url (http://127.0.0.1:9/game.zip)");
}

}  // namespace
}  // namespace corvelle::installer::testing
