// An archive from 32 MiB on, from a server that honours ranges, comes over
// several connections, each asking for its own spans: against the range
// server of tests/support, which holds every response to a pace of its own
// as a busy CDN node holds each connection. The archive arrives whole and
// once, drops and stalls are retried, a pause keeps a record of the spans
// that are in and the next install fetches only the rest, and a server
// without ranges gets one connection.
#include <algorithm>
#include <charconv>
#include <map>

#include "install_fixture.h"
#include "installer/install_pause.h"
#include "release/internal/sha256.h"
#include "support/range_server.h"
#include "support/scoped_env.h"

namespace corvelle::installer::testing {
namespace {

using release::Sha256;
namespace fs = std::filesystem;
using corvelle::testing::random_bytes;
using corvelle::testing::RangeServer;
using corvelle::testing::RangeSupport;
using corvelle::testing::RequestSeen;
using corvelle::testing::ResponseFault;
using corvelle::testing::ServedFile;
using Kind = ResponseFault::Kind;

// Four packs of 9 MiB: an archive past the 32 MiB from which a download
// takes several connections.
constexpr std::size_t kPacks = 4;
constexpr std::size_t kPackBytes = 9 * 1024 * 1024;
constexpr std::uint64_t kTailBytes = 256 * 1024;
constexpr const char* kTailRange = "bytes=-262144";
constexpr const char* kEtag = "\"v1\"";

struct Span {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
};

// "bytes=FIRST-LAST" as a span; nothing for any other form.
std::optional<Span> single_range(const std::optional<std::string>& header) {
  if (!header || !header->starts_with("bytes=")) return std::nullopt;
  const std::string_view text = std::string_view(*header).substr(6);
  const auto dash = text.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  const auto [first_end, first_error] = std::from_chars(text.data(), text.data() + dash, first);
  const auto [last_end, last_error] =
      std::from_chars(text.data() + dash + 1, text.data() + text.size(), last);
  if (first_error != std::errc() || last_error != std::errc() || first_end != text.data() + dash ||
      last_end != text.data() + text.size() || dash == 0)
    return std::nullopt;
  return Span{first, last + 1};
}

// Whether `spans` cover [0, end) and none overlaps another.
::testing::AssertionResult tile(std::vector<Span> spans, std::uint64_t end) {
  std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.begin < b.begin; });
  std::uint64_t at = 0;
  for (const Span& span : spans) {
    if (span.begin != at)
      return ::testing::AssertionFailure() << "at " << at << " the next span starts at " << span.begin;
    at = span.end;
  }
  if (at != end) return ::testing::AssertionFailure() << "the spans end at " << at << ", not " << end;
  return ::testing::AssertionSuccess();
}

std::string sha256_hex(const std::string& bytes) {
  Sha256 hash;
  hash.update(std::as_bytes(std::span(bytes.data(), bytes.size())));
  return hash.finish_hex();
}

class SeveralConnectionsTest : public InstallFixture {
 protected:
  static std::string pack(std::size_t index) {
    return random_bytes(kPackBytes, 100 + static_cast<unsigned>(index));
  }

  // Stored, so that the archive is as large as its packs.
  ServedFile archive() {
    std::vector<ZipEntrySpec> entries{{"Voyage/Game.exe", "v1"}};
    for (std::size_t i = 0; i < kPacks; ++i)
      entries.push_back({"Voyage/data" + std::to_string(i) + ".pak", pack(i), 0644, false});
    return ServedFile{read_file(make_zip(scratch.path() / "voyage.zip", entries)), kEtag, ""};
  }

  Status install_from_server(std::optional<std::string> sha256 = std::nullopt) {
    return install("voyage", range_server.url(), "Game.exe", "1.0.0", std::move(sha256));
  }

  void expect_installed() {
    const fs::path game = home.games() / "voyage";
    EXPECT_EQ(read_file(game / "Game.exe"), "v1");
    for (std::size_t i = 0; i < kPacks; ++i)
      EXPECT_TRUE(read_file(game / ("data" + std::to_string(i) + ".pak")) == pack(i)) << "pack " << i;
    expect_no_leftovers("voyage");
  }

  // The spans the requests from `first` on asked for, each checked to be one
  // range of the same file (If-Range).
  std::vector<Span> asked_spans(std::size_t first) {
    std::vector<Span> spans;
    const auto requests = range_server.requests();
    for (std::size_t i = first; i < requests.size(); ++i) {
      const auto span = single_range(requests[i].range);
      EXPECT_TRUE(span) << "request " << i << " asked for " << requests[i].range.value_or("everything");
      EXPECT_EQ(requests[i].if_range, kEtag) << "request " << i;
      if (span) spans.push_back(*span);
    }
    return spans;
  }

  corvelle::testing::ScopedEnv m_retry_unit{"CORVELLE_DOWNLOAD_RETRY_UNIT_MS", "10"};
  RangeServer range_server;
};

struct ArrivalCase {
  const char* title;
  std::vector<ResponseFault> faults;  // after the archive's end, which goes through
  // The first four spans' answers wait for each other, so that the test sees
  // four connections at once; never with a stall, whose short limit would
  // count a connection left waiting by a slow machine as stalled.
  bool gather;
  friend void PrintTo(const ArrivalCase& c, std::ostream* os) { *os << c.title; }
};

const ArrivalCase kArrivals[] = {
    {"steady connections", {}, true},
    {"a connection cut and one stalled", {{Kind::Cut, 300000}, {Kind::Stall, 200000}}, false},
};

class ArchiveArrival : public SeveralConnectionsTest, public ::testing::WithParamInterface<ArrivalCase> {};

TEST_P(ArchiveArrival, ComesWholeAndOnceOverSeveralConnectionsEachAskingItsOwnSpans) {
  const ServedFile served = archive();
  ASSERT_GE(served.body.size(), 32u * 1024 * 1024);
  range_server.set_file(served);
  range_server.set_pace(8 * 1024 * 1024);
  if (GetParam().gather) range_server.gather(1, 4);
  range_server.add_fault({Kind::None, 0});
  for (const ResponseFault& fault : GetParam().faults) range_server.add_fault(fault);
  std::optional<corvelle::testing::ScopedEnv> stall;
  if (!GetParam().faults.empty()) stall.emplace("CORVELLE_DOWNLOAD_STALL_MS", "5000");

  // A pinned digest: the hash follows the file's start as the spans fill it.
  const Status installed = install_from_server(sha256_hex(served.body));
  ASSERT_TRUE(installed) << installed.error();
  expect_installed();
  if (GetParam().gather) {
    EXPECT_GE(range_server.most_at_once(), 4u);
  }
  const auto requests = range_server.requests();
  ASSERT_GT(requests.size(), 5u);
  EXPECT_EQ(requests[0].range, kTailRange);
  // A cut or stalled span is asked for again from where it stopped, up to
  // the same end; the first asks tile the bytes before the archive's end.
  std::map<std::uint64_t, std::uint64_t> first_ask;  // end -> begin
  for (const Span& span : asked_spans(1)) {
    const auto [kept, fresh] = first_ask.emplace(span.end, span.begin);
    if (!fresh) kept->second = std::min(kept->second, span.begin);
  }
  std::vector<Span> pieces;
  for (const auto& [end, begin] : first_ask) pieces.push_back({begin, end});
  EXPECT_TRUE(tile(pieces, served.body.size() - kTailBytes));
  EXPECT_EQ(range_server.body_bytes_sent(), served.body.size()) << "some bytes came twice";

  const auto progress = events.payloads("install-progress");
  ASSERT_FALSE(progress.empty());
  std::uint64_t received = 0;
  double fraction = 0;
  bool entries_during_download = false;
  for (const auto& event : progress) {
    EXPECT_GE(event["fraction"].get<double>(), fraction) << event.dump();
    fraction = event["fraction"];
    if (event["phase"] != "download") continue;
    EXPECT_GE(event["receivedBytes"].get<std::uint64_t>(), received) << event.dump();
    received = event["receivedBytes"];
    entries_during_download = entries_during_download || event["entriesDone"].get<int>() > 0;
  }
  // Every connection's bytes count: the last download event has them all.
  EXPECT_EQ(received, served.body.size());
  EXPECT_TRUE(entries_during_download) << "nothing was unpacked while the archive arrived";
  EXPECT_DOUBLE_EQ(fraction, 1.0);
}

INSTANTIATE_TEST_SUITE_P(SeveralConnections, ArchiveArrival, ::testing::ValuesIn(kArrivals));

TEST_F(SeveralConnectionsTest, APauseKeepsARecordOfTheSpansInAndTheNextInstallFetchesOnlyTheRest) {
  const ServedFile served = archive();
  const std::uint64_t body_end = served.body.size() - kTailBytes;
  range_server.set_file(served);
  range_server.set_pace(2 * 1024 * 1024);
  range_server.gather(1, 4);
  std::optional<Status> paused;
  std::thread installing([&] { paused = install_from_server(); });
  const auto received = [&] {
    const auto progress = events.payloads("install-progress");
    return progress.empty() ? std::uint64_t{0} : progress.back()["receivedBytes"].get<std::uint64_t>();
  };
  while (received() < 6u * 1024 * 1024 && !paused) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(pause_install("voyage"));
  installing.join();
  ASSERT_FALSE(*paused);
  EXPECT_EQ(paused->error(), "Install paused");
  EXPECT_FALSE(fs::exists(home.games() / "voyage"));

  const auto record = nlohmann::json::parse(read_file(staging("voyage") / "download.json"));
  ASSERT_TRUE(record.contains("spans")) << record.dump();
  std::vector<Span> kept;
  std::uint64_t kept_bytes = 0;
  for (const auto& span : record["spans"]) {
    kept.push_back({span[0], span[1]});
    kept_bytes += kept.back().end - kept.back().begin;
  }
  ASSERT_FALSE(kept.empty());
  EXPECT_GE(kept_bytes, 6u * 1024 * 1024);
  EXPECT_LT(kept_bytes, body_end);
  // Each span's bytes are the archive's, holes and all.
  const std::string partial = read_file(staging("voyage") / "game.zip");
  for (const Span& span : kept) {
    ASSERT_LE(span.end, partial.size());
    EXPECT_TRUE(partial.compare(span.begin, span.end - span.begin, served.body, span.begin,
                                span.end - span.begin) == 0)
        << span.begin << "-" << span.end;
  }

  range_server.set_pace(0);
  const std::size_t requests_before = range_server.requests().size();
  const std::size_t events_before = events.payloads("install-progress").size();
  ASSERT_TRUE(install_from_server());
  expect_installed();
  // A request of the paused install may reach the server after the pause;
  // the resumed install's begin with the archive's end.
  const auto requests = range_server.requests();
  std::size_t tail = requests_before;
  while (tail < requests.size() && requests[tail].range != kTailRange) ++tail;
  ASSERT_LT(tail + 1, requests.size());
  std::vector<Span> all = asked_spans(tail + 1);
  all.insert(all.end(), kept.begin(), kept.end());
  EXPECT_TRUE(tile(all, body_end)) << "the resumed install fetched more or less than the holes";
  EXPECT_EQ(events.payloads("install-progress")[events_before]["resumedFrom"], kept_bytes);
}

// A server that takes two connections at once refuses the others: the
// download goes on over the two it has, each byte fetched once.
TEST_F(SeveralConnectionsTest, AServerThatCountsConnectionsKeepsTheOnesItTook) {
  const ServedFile served = archive();
  range_server.set_file(served);
  range_server.set_pace(16 * 1024 * 1024);
  range_server.set_connection_limit(2);
  const Status installed = install_from_server();
  ASSERT_TRUE(installed) << installed.error();
  expect_installed();
  EXPECT_GT(range_server.refused(), 0u);
  EXPECT_EQ(range_server.most_at_once(), 2u);
  EXPECT_EQ(range_server.body_bytes_sent(), served.body.size()) << "some bytes came twice";
}

TEST_F(SeveralConnectionsTest, AServerWithoutRangesGetsOneConnection) {
  const ServedFile served = archive();
  range_server.set_file(served);
  range_server.set_range_support(RangeSupport::Ignored);
  ASSERT_TRUE(install_from_server());
  expect_installed();
  // The end first, answered whole and left unread; then the whole archive
  // in one request.
  const auto requests = range_server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].range, kTailRange);
  EXPECT_EQ(requests[1].range, std::nullopt);
}

}  // namespace
}  // namespace corvelle::installer::testing
