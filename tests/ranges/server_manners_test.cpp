// Several ranges asked of the test range server in the manner of each kind
// of server and object store: whatever it does with them, every range
// arrives, no answer that will not serve is read past its head, and the
// host's manner is remembered.
#include <gtest/gtest.h>

#include <algorithm>

#include "ranges/range_fetch.h"
#include "support/files.h"
#include "support/range_server.h"

namespace corvelle::ranges {
namespace {

using corvelle::testing::RangeServer;
using corvelle::testing::SeveralRanges;
using corvelle::testing::SeveralRangesManner;

constexpr std::size_t kFileSize = 4 * 1024 * 1024;
constexpr std::uint64_t kTail = 1000;
constexpr std::uint64_t kRangeBytes = 1000;
// A part's delimiter and fields, and a multipart body's last line.
constexpr std::uint64_t kPartOverhead = 200;

std::size_t ranges_in(const std::optional<std::string>& header) {
  if (!header) return 0;
  return static_cast<std::size_t>(std::count(header->begin(), header->end(), ',')) + 1;
}

class ServerManners : public ::testing::Test {
 protected:
  void SetUp() override {
    m_server.set_file({m_body, "\"v1\"", ""});
    for (std::uint64_t i = 0; i < 30; ++i) m_wanted.push_back({i * 100000 + 7, kRangeBytes});
  }

  // The file's end, then m_wanted; the bytes land in m_copy.
  Result<RangeOutcome> fetch(RangeFetchSettings settings = {}) {
    RangeFetch fetcher(m_server.url(), settings);
    m_copy.assign(m_body.size(), '\0');
    auto sink = [&](std::uint64_t offset, std::span<const std::byte> bytes) -> Status {
      std::copy(bytes.begin(), bytes.end(), reinterpret_cast<std::byte*>(m_copy.data()) + offset);
      return {};
    };
    const auto tail = TRY(fetcher.fetch_tail(kTail, sink));
    if (tail != RangeOutcome::Fetched) return tail;
    const auto outcome = fetcher.fetch(m_wanted, sink);
    m_received = fetcher.body_bytes_received();
    return outcome;
  }

  void expect_every_range_arrived() {
    for (const auto& range : m_wanted)
      ASSERT_EQ(m_copy.substr(range.offset, range.length), m_body.substr(range.offset, range.length))
          << range.offset;
  }

  // Ranges per request after the end's, in order.
  std::vector<std::size_t> ranges_per_request() const {
    std::vector<std::size_t> counts;
    const auto requests = m_server.requests();
    for (std::size_t i = 1; i < requests.size(); ++i) counts.push_back(ranges_in(requests[i].range));
    return counts;
  }

  std::string m_body = corvelle::testing::random_bytes(kFileSize, 11);
  std::string m_copy;
  std::vector<ByteRange> m_wanted;
  std::uint64_t m_received = 0;
  RangeServer m_server;
};

struct Manner {
  const char* title;
  SeveralRanges several;
  friend void PrintTo(const Manner& c, std::ostream* os) { *os << c.title; }
};

const Manner kManners[] = {
    {"parts, as nginx and Apache", {}},
    {"whole file, as Amazon S3 and Google Cloud Storage", {SeveralRangesManner::WholeFile}},
    {"first range only, as several S3-compatible stores", {SeveralRangesManner::FirstRangeOnly}},
    {"400, as MinIO", {SeveralRangesManner::Refused, 400}},
    {"416", {SeveralRangesManner::Refused, 416}},
    {"501", {SeveralRangesManner::Refused, 501}},
    {"no answer at all", {SeveralRangesManner::NoAnswer}},
    {"parts up to 10, 400 past them, as stores that cap ranges", {SeveralRangesManner::Refused, 400, 10}},
    {"parts up to 10, whole file past them, as Apache MaxRanges", {SeveralRangesManner::WholeFile, 400, 10}},
};

class EachManner : public ServerManners, public ::testing::WithParamInterface<Manner> {};

TEST_P(EachManner, EveryRangeArrivesAndNoRefusedBodyIsRead) {
  m_server.set_several_ranges(GetParam().several);
  const auto outcome = fetch();
  ASSERT_TRUE(outcome) << outcome.error();
  ASSERT_EQ(*outcome, RangeOutcome::Fetched);
  expect_every_range_arrived();
  // The parts' bytes and their framing, nothing of a whole file.
  EXPECT_LE(m_received, kTail + m_wanted.size() * (kRangeBytes + kPartOverhead));
  for (const auto& request : m_server.requests()) EXPECT_EQ(request.if_range.value_or("\"v1\""), "\"v1\"");
}

INSTANTIATE_TEST_SUITE_P(Servers, EachManner, ::testing::ValuesIn(kManners));

TEST_F(ServerManners, ARefusedCountIsHalvedUntilTheServerAnswersThenKept) {
  m_server.set_several_ranges({SeveralRangesManner::Refused, 400, 10});
  ASSERT_EQ(fetch(), RangeOutcome::Fetched);
  expect_every_range_arrived();
  // 30 and 15 refused; 7 served, and asked for until two are left.
  EXPECT_EQ(ranges_per_request(), (std::vector<std::size_t>{30, 15, 7, 7, 7, 7, 2}));
}

TEST_F(ServerManners, WhatTheHostAcceptsIsRememberedForTheNextFetch) {
  m_server.set_several_ranges({SeveralRangesManner::WholeFile});
  ASSERT_EQ(fetch(), RangeOutcome::Fetched);
  const std::size_t first_fetch = m_server.requests().size();
  ASSERT_EQ(fetch(), RangeOutcome::Fetched);
  expect_every_range_arrived();
  // The second fetch asks one range per request from the start.
  const auto requests = m_server.requests();
  ASSERT_EQ(requests.size(), first_fetch + 1 + m_wanted.size());
  for (std::size_t i = first_fetch; i < requests.size(); ++i) EXPECT_EQ(ranges_in(requests[i].range), 1u);
}

TEST_F(ServerManners, AServerThatAnswersNoRangeAtAllMeansTheWholeFile) {
  RangeFetch fetcher(m_server.url());
  auto discard = [](std::uint64_t, std::span<const std::byte>) -> Status { return {}; };
  ASSERT_EQ(fetcher.fetch_tail(kTail, discard), RangeOutcome::Fetched);
  m_server.set_range_support(corvelle::testing::RangeSupport::Ignored);
  ASSERT_EQ(fetcher.fetch(m_wanted, discard), RangeOutcome::FallBackToFull);
  // Every refusal was stopped at its head.
  EXPECT_EQ(fetcher.body_bytes_received(), kTail);
}

TEST_F(ServerManners, WithoutValidatorOnlyACallerThatChecksGoesAhead) {
  m_server.set_file({m_body, "", ""});
  ASSERT_EQ(fetch(), RangeOutcome::FallBackToFull);
  RangeFetchSettings checked;
  checked.validation = Validation::CallerChecks;
  ASSERT_EQ(fetch(checked), RangeOutcome::Fetched);
  expect_every_range_arrived();
  for (const auto& request : m_server.requests()) EXPECT_FALSE(request.if_range);
}

}  // namespace
}  // namespace corvelle::ranges
