// Several ranges asked of Debian's nginx, Apache and lighttpd, run for real
// on 127.0.0.1 (tests/support/peer_server.h): each answers its own way
// (parts, the first ten only, the whole file past a cap), and every range
// arrives all the same.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <thread>

#include "ranges/range_fetch.h"
#include "support/files.h"
#include "support/peer_server.h"

namespace corvelle::ranges {
namespace {

using corvelle::testing::PeerKind;
using corvelle::testing::PeerOptions;
using corvelle::testing::PeerServer;

constexpr std::size_t kFileSize = 4 * 1024 * 1024;
constexpr std::uint64_t kRangeBytes = 1000;

struct PeerCase {
  const char* title;
  PeerKind kind;
  PeerOptions options;
  std::size_t requests;  // the end's included
  friend void PrintTo(const PeerCase& c, std::ostream* os) { *os << c.title; }
};

class PeerFetch : public ::testing::TestWithParam<PeerCase> {
 protected:
  // Serves the file as hosted long ago: a file changed within the second
  // gets only a weak ETag from Apache, and no If-Range can name it.
  std::string serve(const PeerServer& server) {
    const std::string body = corvelle::testing::random_bytes(kFileSize, 5);
    const auto file = server.root() / "game.zip";
    corvelle::testing::write_file(file, body);
    std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) - std::chrono::hours(24));
    return body;
  }
};

TEST_P(PeerFetch, EveryRangeArrives) {
  const PeerCase& c = GetParam();
  if (!corvelle::testing::peer_installed(c.kind)) GTEST_SKIP() << "not installed (scripts/setup-deps)";
  PeerServer server(c.kind, c.options);
  ASSERT_TRUE(server.running()) << server.failure();
  const std::string body = serve(server);

  std::string copy(body.size(), '\0');
  auto sink = [&](std::uint64_t offset, std::span<const std::byte> bytes) -> Status {
    std::copy(bytes.begin(), bytes.end(), reinterpret_cast<std::byte*>(copy.data()) + offset);
    return {};
  };
  RangeFetchSettings settings;
  if (!c.options.validators) settings.validation = Validation::CallerChecks;
  RangeFetch fetcher(server.url(), settings);
  ASSERT_EQ(fetcher.fetch_tail(1000, sink), RangeOutcome::Fetched);
  EXPECT_EQ(fetcher.validator().empty(), !c.options.validators);
  std::vector<ByteRange> wanted;
  for (std::uint64_t i = 0; i < 30; ++i) wanted.push_back({i * 130000 + 3, kRangeBytes});
  const auto outcome = fetcher.fetch(wanted, sink);
  ASSERT_TRUE(outcome) << outcome.error();
  ASSERT_EQ(*outcome, RangeOutcome::Fetched);
  for (const auto& range : wanted)
    ASSERT_EQ(copy.substr(range.offset, range.length), body.substr(range.offset, range.length))
        << range.offset;
  EXPECT_EQ(fetcher.requests_made(), c.requests);
  EXPECT_LE(fetcher.body_bytes_received(), 1000 + wanted.size() * (kRangeBytes + 200));
}

const PeerCase kPeers[] = {
    {"nginx: all thirty in parts", PeerKind::Nginx, {}, 2},
    {"Apache: all thirty in parts", PeerKind::Apache, {}, 2},
    // Parts for the first ten only, then ten at a time.
    {"lighttpd: ten per request", PeerKind::Lighttpd, {}, 4},
    // The whole file for 30 and 15, stopped at once; then 7, 7, 7, 7, 2.
    {"nginx max_ranges 10", PeerKind::Nginx, {10, true, std::nullopt}, 8},
    {"Apache MaxRanges 10", PeerKind::Apache, {10, true, std::nullopt}, 8},
    {"nginx without validators", PeerKind::Nginx, {std::nullopt, false, std::nullopt}, 2},
    {"Apache without validators", PeerKind::Apache, {std::nullopt, false, std::nullopt}, 2},
    {"lighttpd without validators", PeerKind::Lighttpd, {std::nullopt, false, std::nullopt}, 4},
};

INSTANTIATE_TEST_SUITE_P(Servers, PeerFetch, ::testing::ValuesIn(kPeers));

TEST(PeerConnections, RangesAskedOneByOneShareAFewKeepAliveConnections) {
  if (!corvelle::testing::peer_installed(PeerKind::Nginx))
    GTEST_SKIP() << "not installed (scripts/setup-deps)";
  // One range per request at most: several get the whole file.
  PeerServer server(PeerKind::Nginx, {1, true, std::nullopt});
  ASSERT_TRUE(server.running()) << server.failure();
  const auto file = server.root() / "game.zip";
  corvelle::testing::write_file(file, corvelle::testing::random_bytes(kFileSize, 6));
  RangeFetch fetcher(server.url());
  auto discard = [](std::uint64_t, std::span<const std::byte>) -> Status { return {}; };
  ASSERT_EQ(fetcher.fetch_tail(1000, discard), RangeOutcome::Fetched);
  std::vector<ByteRange> wanted;
  for (std::uint64_t i = 0; i < 40; ++i) wanted.push_back({i * 100000, 10});
  ASSERT_EQ(fetcher.fetch(wanted, discard), RangeOutcome::Fetched);

  // nginx writes a request's line once its answer is out: wait for all forty.
  PeerServer::SingleRanges seen;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while ((seen = server.single_ranges_logged()).requests < 40 && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(seen.requests, 40);
  EXPECT_LE(seen.connections.size(), kParallelConnections);
}

}  // namespace
}  // namespace corvelle::ranges
