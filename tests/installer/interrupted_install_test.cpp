// corvelle-cli killed with SIGKILL part-way through an update: the game
// folder always holds a complete release (never nothing), and the next
// install of the same game recovers and succeeds.
#include <atomic>
#include <chrono>
#include <fstream>
#include <random>
#include <sstream>

#include "install_fixture.h"
#include "posix/cli_install_process.h"

namespace corvelle::installer::testing {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

pid_t spawn_install(const std::string& manifest_json) {
  return spawn_cli_install(nlohmann::json::parse(manifest_json));
}

// Watches the installed executable for the whole attempt: it must be there,
// as one release or the other, at every look.
class PresenceWatch {
 public:
  explicit PresenceWatch(fs::path exe) : m_exe(std::move(exe)), m_thread([this] { watch(); }) {}
  ~PresenceWatch() { stop(); }
  void stop() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
  }
  int misses() const { return m_misses; }

 private:
  void watch() {
    while (!m_stop) {
      const std::string content = read_file(m_exe);
      if (content != "v1" && content != "v2") ++m_misses;
    }
  }
  fs::path m_exe;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_misses{0};
  std::thread m_thread;
};

class InterruptedInstallTest : public InstallFixture {
 protected:
  void SetUp() override {
    // A large release takes long enough to unpack that the kill can land in
    // the middle; incompressible data keeps it large on the wire as well.
    std::mt19937 random(7);
    std::vector<ZipEntrySpec> big = {{"Game.exe", "v2"}};
    for (int i = 0; i < 24; ++i) {
      std::string data(2 << 20, '\0');
      for (auto& c : data) c = static_cast<char>(random());
      big.push_back({"data/pack" + std::to_string(i) + ".bin", data, 0644, false});
    }
    release = read_file(make_zip(scratch.path() / "v2.zip", big));
    // Streams the first 256 KiB, then holds the rest until the test lets go.
    server.routes().Get("/held.zip", [this](const httplib::Request&, httplib::Response& response) {
      response.set_content_provider(release.size(), "application/zip",
                                    [this](size_t offset, size_t, httplib::DataSink& sink) {
                                      if (offset < 256 * 1024) {
                                        sink.write(release.data(), 256 * 1024);
                                        return true;
                                      }
                                      while (!let_go) std::this_thread::sleep_for(5ms);
                                      return false;
                                    });
    });
    // Streams the first 256 KiB, then waits for the test before the rest
    // (a range beyond them waits at once).
    server.routes().Get("/slow.zip", [this](const httplib::Request&, httplib::Response& response) {
      response.set_content_provider(release.size(), "application/zip",
                                    [this](size_t offset, size_t length, httplib::DataSink& sink) {
                                      if (offset >= 256 * 1024) {
                                        slow_held_back = true;
                                        while (!let_go) std::this_thread::sleep_for(5ms);
                                      }
                                      const size_t chunk = std::min<size_t>(length, 256 * 1024);
                                      sink.write(release.data() + offset, chunk);
                                      return true;
                                    });
    });
    server.routes().Get("/v3.zip", [this](const httplib::Request&, httplib::Response& response) {
      ++v3_requests;
      response.set_content(read_file(make_zip(scratch.path() / "v3.zip", {{"Game.exe", "v3"}})),
                           "application/zip");
    });
    server.publish("v2.zip", release);
    InstallFixture::SetUp();
    ASSERT_TRUE(install("voyage", publish_zip("v1.zip", {{"Game.exe", "v1"}, {"old.pak", "old"}}), "Game.exe",
                        "1.0.0"));
  }
  void TearDown() override { let_go = true; }

  std::string manifest(const std::string& path) const {
    return nlohmann::json{
        {"id", "voyage"}, {"version", "2.0.0"}, {"exe", "Game.exe"}, {"zip", server.url(path)}}
        .dump();
  }

  fs::path staging() const { return InstallFixture::staging("voyage"); }

  // The folder holds one whole release and the registry names the same one.
  void expect_consistent_release() {
    const std::string exe = read_file(home.games() / "voyage" / "Game.exe");
    ASSERT_TRUE(exe == "v1" || exe == "v2") << exe;
    EXPECT_EQ(registry().at("voyage").version, exe == "v1" ? "1.0.0" : "2.0.0");
  }

  void reinstall_and_check() {
    const pid_t pid = spawn_install(manifest("/files/v2.zip"));
    ASSERT_GT(pid, 0);
    const int status = wait_for_exit(pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(read_file(home.games() / "voyage" / "Game.exe"), "v2");
    EXPECT_FALSE(fs::exists(home.games() / "voyage" / "old.pak"));
    EXPECT_EQ(registry().at("voyage").version, "2.0.0");
    expect_no_leftovers("voyage");
  }

  std::string release;
  std::atomic<bool> let_go{false};
  std::atomic<int> v3_requests{0};
  std::atomic<bool> slow_held_back{false};
};

// Whether the process waits for a file lock that another one holds.
bool waits_on_a_lock(pid_t pid) {
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    if (line.find("->") == std::string::npos) continue;
    std::istringstream fields(line);
    for (std::string field; fields >> field;) {
      if (field == std::to_string(pid)) return true;
    }
  }
  return false;
}

TEST_F(InterruptedInstallTest, KilledWhileDownloading) {
  PresenceWatch watch(home.games() / "voyage" / "Game.exe");
  const pid_t pid = spawn_install(manifest("/held.zip"));
  ASSERT_GT(pid, 0);
  const fs::path download = staging() / "game.zip";
  std::error_code error;
  while (fs::file_size(download, error) < 256 * 1024 || error) std::this_thread::sleep_for(1ms);
  ::kill(pid, SIGKILL);
  wait_for_exit(pid);
  let_go = true;
  watch.stop();
  EXPECT_EQ(watch.misses(), 0);
  EXPECT_EQ(read_file(home.games() / "voyage" / "Game.exe"), "v1");
  EXPECT_EQ(registry().at("voyage").version, "1.0.0");
  reinstall_and_check();
}

// The kill lands at growing depths into the unpack and the swap; wherever it
// lands, one release is whole and the next install succeeds.
TEST_F(InterruptedInstallTest, KilledWhileUnpackingOrSwapping) {
  for (int files_before_kill : {0, 4, 12, 20, 1000}) {
    SCOPED_TRACE(files_before_kill);
    PresenceWatch watch(home.games() / "voyage" / "Game.exe");
    const pid_t pid = spawn_install(manifest("/files/v2.zip"));
    ASSERT_GT(pid, 0);
    const fs::path unpacked = staging() / "files" / "data";
    for (;;) {
      std::error_code error;
      std::size_t count = 0;
      for (fs::directory_iterator it(unpacked, error), end; !error && it != end; it.increment(error)) ++count;
      if (count >= static_cast<std::size_t>(files_before_kill) && fs::exists(unpacked)) break;
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid) break;  // finished before the kill point
      std::this_thread::sleep_for(200us);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    watch.stop();
    EXPECT_EQ(watch.misses(), 0);
    expect_consistent_release();
    reinstall_and_check();
    // Back to the old release for the next kill point.
    ASSERT_TRUE(install("voyage", publish_zip("v1.zip", {{"Game.exe", "v1"}, {"old.pak", "old"}}), "Game.exe",
                        "1.0.0"));
  }
}

// A delete that follows a killed update settles the attempt first: the game
// goes, its entry goes, and nothing of the attempt stays in the studio folder.
TEST_F(InterruptedInstallTest, DeleteAfterAKilledUpdateLeavesNothingBehind) {
  const pid_t pid = spawn_install(manifest("/files/v2.zip"));
  ASSERT_GT(pid, 0);
  const fs::path unpacked = staging() / "files" / "data";
  for (;;) {
    std::error_code error;
    if (fs::exists(unpacked, error)) break;
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) break;
    std::this_thread::sleep_for(200us);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);

  const char* argv[] = {CORVELLE_CLI, "invoke", "delete_game", R"({"gameId":"voyage"})", nullptr};
  pid_t deleter = -1;
  ASSERT_EQ(posix_spawn(&deleter, CORVELLE_CLI, nullptr, nullptr, const_cast<char**>(argv), environ), 0);
  const int status = wait_for_exit(deleter);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_FALSE(fs::exists(home.games() / "voyage"));
  EXPECT_EQ(registry().count("voyage"), 0u);
  expect_no_leftovers("voyage");
}

// The launcher and corvelle-cli installing the same game: the second waits
// until the first has finished, then installs over it; both succeed and the
// folder and the registry agree on the second release.
TEST_F(InterruptedInstallTest, ASecondProcessInstallingTheSameGameWaitsForTheFirst) {
  const pid_t first = spawn_install(manifest("/slow.zip"));
  ASSERT_GT(first, 0);
  // Held back by the server, the first install is under way: its lock is
  // taken before anything is fetched.
  auto deadline = std::chrono::steady_clock::now() + 120s;
  while (!slow_held_back && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(slow_held_back);

  const std::string second_manifest = nlohmann::json{
      {"id", "voyage"},
      {"version", "3.0.0"},
      {"exe", "Game.exe"},
      {"zip", server.url("/v3.zip")}}.dump();
  const pid_t second = spawn_install(second_manifest);
  ASSERT_GT(second, 0);
  deadline = std::chrono::steady_clock::now() + 120s;
  while (!waits_on_a_lock(second) && v3_requests == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_TRUE(waits_on_a_lock(second));
  EXPECT_EQ(v3_requests, 0);

  let_go = true;
  const int first_status = wait_for_exit(first);
  const int second_status = wait_for_exit(second);
  EXPECT_TRUE(WIFEXITED(first_status) && WEXITSTATUS(first_status) == 0) << first_status;
  EXPECT_TRUE(WIFEXITED(second_status) && WEXITSTATUS(second_status) == 0) << second_status;
  EXPECT_EQ(list_tree(home.games() / "voyage"), std::vector<std::string>{"Game.exe"});
  EXPECT_EQ(read_file(home.games() / "voyage" / "Game.exe"), "v3");
  EXPECT_EQ(registry().at("voyage").version, "3.0.0");
  expect_no_leftovers("voyage");
}

}  // namespace
}  // namespace corvelle::installer::testing
