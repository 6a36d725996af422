// Downloads that survive drops, stalls, changed files and servers without
// ranges, against the range server of tests/support. Waits are shortened
// through the environment; the server counts the bytes it sent, so a resumed
// install is seen to fetch each byte about once and a changed file to come
// whole, never spliced. The server offers ranges, so each install first
// fetches the archive's end (the last 256 KiB), then the bytes before it.

#include <vector>

#include "install_fixture.h"
#include "installer/install_pause.h"
#include "support/range_server.h"
#include "support/scoped_env.h"

// POSIX only: corvelle-cli is started with posix_spawn and killed by signal.
#ifndef _WIN32
#include "posix/cli_install_process.h"
#endif

namespace corvelle::installer::testing {
namespace {
namespace fs = std::filesystem;
using corvelle::testing::RangeServer;
using corvelle::testing::RangeSupport;
using corvelle::testing::ResponseFault;
using corvelle::testing::ServedFile;
using Kind = ResponseFault::Kind;

constexpr std::size_t kPayloadBytes = 1 << 20;
constexpr std::uint64_t kTailBytes = 256 * 1024;
constexpr ResponseFault kTailGoesThrough{Kind::None, 0};
const std::string kTailRange = "bytes=-" + std::to_string(kTailBytes);

// The range that asks for the rest of the archive from `from` on, up to its end.
std::string body_range(std::uint64_t from, const ServedFile& served) {
  return "bytes=" + std::to_string(from) + "-" + std::to_string(served.body.size() - kTailBytes - 1);
}

using corvelle::testing::random_bytes;

class ResumeTest : public InstallFixture {
 protected:
  // A stored (not deflated) archive of random data, so that its size is known.
  ServedFile archive(const std::string& name, const std::string& exe_content, unsigned seed,
                     std::string etag = "\"v1\"") {
    const auto file =
        make_zip(scratch.path() / name,
                 {{"Game.exe", exe_content}, {"data.pak", random_bytes(kPayloadBytes, seed), 0644, false}});
    return ServedFile{read_file(file), std::move(etag), "Wed, 16 Dec 2026 09:00:00 GMT"};
  }

  Status install_from_server() { return install("game", range_server.url()); }

  std::string installed_exe() { return read_file(home.games() / "game" / "Game.exe"); }

  void expect_partial_kept() {
    EXPECT_TRUE(fs::exists(staging("game") / "download.json"));
    EXPECT_GT(fs::file_size(staging("game") / "game.zip"), 0u);
  }

  corvelle::testing::ScopedEnv m_retry_unit{"CORVELLE_DOWNLOAD_RETRY_UNIT_MS", "10"};
  corvelle::testing::ScopedEnv m_stall{"CORVELLE_DOWNLOAD_STALL_MS", "1000"};
  RangeServer range_server;
};

TEST_F(ResumeTest, TwoDropsAndAStallResumeWhereTheyStoppedAndFetchEachByteOnce) {
  const ServedFile served = archive("game.zip", "v1", 1);
  range_server.set_file(served);
  range_server.add_fault(kTailGoesThrough);
  range_server.add_fault({Kind::Cut, 300000});
  range_server.add_fault({Kind::Cut, 200000});
  range_server.add_fault({Kind::Stall, 100000});

  ASSERT_TRUE(install_from_server()) << "install failed";
  EXPECT_EQ(installed_exe(), "v1");
  EXPECT_EQ(range_server.body_bytes_sent(), served.body.size());
  const auto requests = range_server.requests();
  ASSERT_EQ(requests.size(), 5u);
  EXPECT_EQ(requests[0].range, kTailRange);
  const std::uint64_t starts[] = {0, 300000, 500000, 600000};
  for (std::size_t i = 1; i < requests.size(); ++i) {
    EXPECT_EQ(requests[i].range, body_range(starts[i - 1], served));
    EXPECT_EQ(requests[i].if_range, "\"v1\"");
  }
  expect_no_leftovers("game");

  const auto progress = events.payloads("install-progress");
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.front()["resumedFrom"], 0);
  // Each wait after a drop names the try that comes, out of six.
  std::vector<int> awaited;
  for (const auto& event : progress) {
    if (!event.contains("retryAttempt")) continue;
    awaited.push_back(event["retryAttempt"].get<int>());
    EXPECT_EQ(event["retryAttempts"], 6);
  }
  EXPECT_EQ(awaited, (std::vector<int>{2, 3, 4}));
}

TEST_F(ResumeTest, ASlowTransferThatKeepsMovingIsNeverCut) {
  const ServedFile served = archive("game.zip", "v1", 2);
  range_server.set_file(served);
  // About 2.5 s for the whole body, far beyond the 1 s stall limit, but
  // never silent for as long.
  range_server.set_pace(served.body.size() * 2 / 5);
  ASSERT_TRUE(install_from_server());
  EXPECT_EQ(range_server.requests().size(), 2u);
}

TEST_F(ResumeTest, AfterTheLastRetryTheLastErrorIsTheAnswerAndThePartialStays) {
  range_server.set_file(archive("game.zip", "v1", 3));
  range_server.add_fault(kTailGoesThrough);
  for (int i = 0; i < 6; ++i) range_server.add_fault({Kind::Cut, 100000});
  auto result = install_from_server();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "error decoding response body");
  EXPECT_EQ(range_server.requests().size(), 7u);
  expect_partial_kept();
  EXPECT_FALSE(fs::exists(home.games() / "game"));
  EXPECT_TRUE(registry().empty());
}

TEST_F(ResumeTest, AnUnreachableServerIsTriedSixTimesThenAnswersTheSendError) {
  auto result = install("game", "http://127.0.0.1:9/game.zip");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "error sending request for url (http://127.0.0.1:9/game.zip)");
  expect_no_leftovers("game");
}

// The first install is cut short every time and leaves a partial file; then
// the server changes before the next install resumes.
struct ChangeCase {
  const char* title;
  RangeSupport support;
  bool replace_archive;
  std::string etag;  // of the first archive; empty: Last-Modified only
  bool resumed;      // the next install continues the partial file
  friend void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.title; }
};

const ChangeCase kChanges[] = {
    {"same file, ETag", RangeSupport::Honoured, false, "\"v1\"", true},
    {"same file, Last-Modified only", RangeSupport::Honoured, false, "", true},
    {"archive replaced on the server", RangeSupport::Honoured, true, "\"v1\"", false},
    {"server stopped offering ranges", RangeSupport::Ignored, false, "\"v1\"", false},
    {"wrong Content-Range", RangeSupport::WrongStart, false, "\"v1\"", false},
    {"weak ETag only", RangeSupport::Honoured, false, "W/\"v1\"", false},
};

class ServerChange : public ResumeTest, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(ServerChange, TheNextInstallResumesOnlyTheSameFileAndNeverSplicesTwo) {
  const ChangeCase& c = GetParam();
  ServedFile first = archive("v1.zip", "v1", 4, c.etag);
  if (c.etag.starts_with("W/")) first.last_modified.clear();
  range_server.set_file(first);
  constexpr std::uint64_t kCut = 400000;
  range_server.add_fault(kTailGoesThrough);
  for (int i = 0; i < 6; ++i) range_server.add_fault({Kind::Cut, i == 0 ? kCut : 0});
  ASSERT_FALSE(install_from_server());
  // Without a validator that can vouch for a range, nothing is kept.
  const bool kept = !c.etag.starts_with("W/");
  ASSERT_EQ(fs::exists(staging("game") / "game.zip"), kept);
  if (kept) {
    ASSERT_EQ(fs::file_size(staging("game") / "game.zip"), kCut);
  }

  const ServedFile second = c.replace_archive ? archive("v2.zip", "v2", 5, "\"v2\"") : first;
  range_server.set_file(second);
  range_server.set_range_support(c.support);
  const std::uint64_t sent_before = range_server.body_bytes_sent();
  const std::size_t requests_before = range_server.requests().size();

  ASSERT_TRUE(install_from_server());
  EXPECT_EQ(installed_exe(), c.replace_archive ? "v2" : "v1");
  EXPECT_EQ(read_file(home.games() / "game" / "data.pak"),
            random_bytes(kPayloadBytes, c.replace_archive ? 5 : 4));
  const auto requests = range_server.requests();
  ASSERT_GT(requests.size(), requests_before);
  const std::uint64_t sent = range_server.body_bytes_sent() - sent_before;
  if (c.resumed) {
    ASSERT_EQ(requests.size(), requests_before + 2);
    EXPECT_EQ(requests[requests_before].range, kTailRange);
    EXPECT_EQ(requests[requests_before + 1].range, body_range(kCut, second));
    // The end again, to learn whether the file is still the same, and then
    // only the bytes between the partial file and that end.
    EXPECT_EQ(sent, second.body.size() - kCut);
  } else {
    EXPECT_GE(sent, second.body.size());
  }
  expect_no_leftovers("game");
}

INSTANTIATE_TEST_SUITE_P(Resume, ServerChange, ::testing::ValuesIn(kChanges));

TEST_F(ResumeTest, AnotherArchiveUrlDiscardsThePartialDownload) {
  const ServedFile served = archive("game.zip", "v1", 6);
  range_server.set_file(served);
  range_server.add_fault(kTailGoesThrough);
  for (int i = 0; i < 6; ++i) range_server.add_fault({Kind::Cut, 100000});
  ASSERT_FALSE(install_from_server());
  const std::size_t requests_before = range_server.requests().size();
  ASSERT_TRUE(install("game", range_server.url("/other.zip")));
  EXPECT_EQ(range_server.requests()[requests_before + 1].range, body_range(0, served));
}

TEST_F(ResumeTest, PauseEndsTheInstallKeepsThePartialAndAResumeFinishesIt) {
  EXPECT_EQ(pause_install("game").error(), "No install running");
  const ServedFile served = archive("game.zip", "v1", 7);
  range_server.set_file(served);
  range_server.set_pace(200000);
  std::optional<Status> paused;
  std::thread installing([&] { paused = install_from_server(); });
  while (!fs::exists(staging("game") / "game.zip") || fs::file_size(staging("game") / "game.zip") < 100000)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(pause_install("game"));
  installing.join();
  ASSERT_FALSE(*paused);
  EXPECT_EQ(paused->error(), "Install paused");
  expect_partial_kept();
  EXPECT_FALSE(fs::exists(home.games() / "game"));
  EXPECT_EQ(pause_install("game").error(), "No install running");

  range_server.set_pace(0);
  const std::uint64_t kept = fs::file_size(staging("game") / "game.zip");
  ASSERT_TRUE(install_from_server());
  EXPECT_EQ(installed_exe(), "v1");
  // What was on its way when the pause came is fetched twice, and so is the
  // archive's end, which tells the resumed install the file is the same.
  EXPECT_LT(range_server.body_bytes_sent(), served.body.size() * 9 / 8 + kTailBytes);
  EXPECT_EQ(events.payloads("install-progress").back()["resumedFrom"], kept);
}

TEST_F(ResumeTest, AWholeDownloadKeptByAPauseIsConfirmedByItsLastByte) {
  const ServedFile served = archive("game.zip", "v1", 9);
  range_server.set_file(served);
  fs::create_directories(staging("game"));
  write_file(staging("game") / "game.zip", served.body);
  write_file(
      staging("game") / "download.json",
      nlohmann::json{{"url", range_server.url()}, {"validator", "\"v1\""}, {"length", served.body.size()}}
          .dump());
  ASSERT_TRUE(install_from_server());
  EXPECT_EQ(installed_exe(), "v1");
  ASSERT_EQ(range_server.requests().size(), 1u);
  EXPECT_EQ(range_server.requests()[0].range, "bytes=" + std::to_string(served.body.size() - 1) + "-");
  EXPECT_EQ(range_server.body_bytes_sent(), 1u);
}

#ifndef _WIN32
TEST_F(ResumeTest, AKilledLauncherLosesLittleAndTheNextInstallResumes) {
  const ServedFile served = archive("game.zip", "v1", 8);
  range_server.set_file(served);
  range_server.set_pace(400000);
  const pid_t pid = spawn_cli_install({{"id", "game"}, {"exe", "Game.exe"}, {"zip", range_server.url()}});
  ASSERT_GT(pid, 0);
  const fs::path partial = staging("game") / "game.zip";
  std::error_code error;
  while (fs::file_size(partial, error) < 300000 || error)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  kill_and_reap(pid);
  const std::uint64_t kept = fs::file_size(partial);

  range_server.set_pace(0);
  ASSERT_TRUE(install_from_server());
  EXPECT_EQ(installed_exe(), "v1");
  const auto requests = range_server.requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[2].range, kTailRange);
  EXPECT_EQ(requests[3].range, body_range(kept, served));
  EXPECT_LT(range_server.body_bytes_sent(), served.body.size() * 9 / 8 + kTailBytes);
  expect_no_leftovers("game");
}
#endif

}  // namespace
}  // namespace corvelle::installer::testing
