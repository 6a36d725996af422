// The check, the download and the hand-off against a real HTTP server on
// 127.0.0.1, with releases signed by minisign at test time.
#include <httplib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <future>
#include <map>
#include <thread>

#include "installer/install_game.h"
#include "test_support.h"
#include "updater/internal/release_fetch.h"
#include "updater/internal/windows_installer.h"
#include "updater/minisign.h"
#include "updater/page_updater.h"
#include "updater/update_document.h"
#include "updater/updater.h"

namespace corvelle::updater {
namespace {
using namespace testing;
namespace fs = std::filesystem;

// Tests fill this in by position, for example {204, ""}, so a new member belongs at the end.
struct Answer {
  int status = 200;
  std::string body;
  // Declared sends the body with a Content-Length; Chunked sends it without one, so the client
  // cannot know the total in advance.
  enum class Length { Declared, Chunked } length = Length::Declared;
};

// Serves fixed answers by path and records the requests it saw.
class ReleaseServer {
 public:
  // The handler runs on the server's own threads while the test calls answer() and requests(), so
  // all three take m_mutex before touching the two containers.
  ReleaseServer() {
    m_server.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
      std::lock_guard lock(m_mutex);
      // Recorded before the lookup, so a request that ends in a 404 is counted as well.
      m_requests.push_back(request);
      auto it = m_answers.find(request.path);
      if (it == m_answers.end()) {
        response.status = 404;
        return;
      }
      response.status = it->second.status;
      if (it->second.length == Answer::Length::Chunked) {
        // The provider runs after this handler has returned and released the lock, when answer()
        // may already have replaced the entry. The shared copy keeps the bytes alive until the
        // last chunk is sent.
        auto body = std::make_shared<std::string>(it->second.body);
        // httplib calls the provider again with the offset reached so far. At 7 bytes a call, a
        // body of 100000 bytes takes 14285 full writes and a last one of 5; the call after that
        // finds nothing left and ends the stream.
        response.set_chunked_content_provider(
            "application/octet-stream", [body](std::size_t offset, httplib::DataSink& sink) {
              if (offset < body->size())
                sink.write(body->data() + offset, std::min<std::size_t>(7, body->size() - offset));
              else
                sink.done();
              return true;
            });
      } else {
        response.set_content(it->second.body, "application/octet-stream");
      }
    });
    // Binding here, before the thread starts, means the port is known and url() is usable as soon
    // as the constructor returns.
    m_port = m_server.bind_to_any_port("127.0.0.1");
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
    // stop() before the accept loop runs is lost and join() would hang.
    while (!m_server.is_running()) std::this_thread::yield();
  }
  // listen_after_bind returns only once the server is stopped, so stop() has to come before
  // join().
  ~ReleaseServer() {
    m_server.stop();
    m_thread.join();
  }

  // Replaces an earlier answer for the same path; tests use this to change what is served after
  // publish() or between checks.
  void answer(const std::string& path, Answer answer) {
    std::lock_guard lock(m_mutex);
    m_answers[path] = std::move(answer);
  }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
  }
  std::vector<httplib::Request> requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
  }

 private:
  httplib::Server m_server;
  int m_port = 0;
  std::thread m_thread;
  mutable std::mutex m_mutex;
  std::map<std::string, Answer> m_answers;
  std::vector<httplib::Request> m_requests;
};

// Offers the release for linux-x86_64 alone. The version is written as given, so a caller can pass
// "v2.0.1" or "2.0.1+7" to test how the updater reads it.
std::string document(const std::string& version, const std::string& url, const std::string& signature) {
  return nlohmann::json{{"version", version},
                        {"notes", "Notes"},
                        {"pub_date", "2026-12-15T13:29:10Z"},
                        {"platforms", {{"linux-x86_64", {{"url", url}, {"signature", signature}}}}}}
      .dump();
}

class UpdateFlowTest : public ::testing::Test {
 protected:
  // The keys are made once for the whole suite, since each pair costs a minisign run. The folder
  // is held by pointer so that TearDownTestSuite can remove it with the key files when the last
  // test is done.
  static void SetUpTestSuite() {
    s_keys = new ScratchFolder();
    s_key = make_minisign_key(s_keys->path(), "release");
    s_other_key = make_minisign_key(s_keys->path(), "other");
  }
  static void TearDownTestSuite() { delete s_keys; }

  // Each test runs on a new fixture object, and so gets its own server, request list and folders.
  // The text written here is what the refusal tests look for to show that the executable was not
  // replaced.
  void SetUp() override {
    m_install_target = m_install_folder.path() / "CorvelleLauncher";
    write_file(m_install_target, "old launcher");
  }

  // Settings for a launcher at 2.0.0. The server speaks plain HTTP, so the insecure flag must be
  // on for a check to reach it, and executable_path points the install at the scratch file. Tests
  // change single fields of the returned copy.
  UpdaterSettings settings(const std::string& endpoint_path = "/latest.json") const {
    UpdaterSettings s;
    s.endpoints = {m_server.url(endpoint_path)};
    s.pubkey = s_key.pubkey_base64();
    s.dangerous_insecure_transport_protocol = true;
    s.current_version = "2.0.0";
    s.executable_path = m_install_target;
    return s;
  }

  // Publishes `release_bytes` as /release signed by `key` and a document
  // offering it as `version`.
  void publish(const std::string& release_bytes, const MinisignKey& key, const std::string& version = "2.0.1",
               const std::string& trusted_comment = "") {
    fs::path file = m_work.path() / "release";
    write_file(file, release_bytes);
    // The signature covers the file on disk and the server sends the same bytes from memory, so
    // the two agree until a test overrides /release.
    std::string signature = sign_file(key, file, SignatureKind::Prehashed, trusted_comment);
    m_server.answer("/release", {200, release_bytes});
    m_server.answer("/latest.json", {200, document(version, m_server.url("/release"), signature)});
  }

  // The result has two layers: the outer one holds an error, the inner one is empty when there is
  // no update. EXPECT is used because a fatal assertion cannot return from a function with a
  // result; on failure the test goes on with a default FoundUpdate.
  FoundUpdate check_finds_update(const Updater& updater) {
    auto found = updater.check();
    EXPECT_TRUE(found) << found.error();
    EXPECT_TRUE(found && *found);
    return found && *found ? **found : FoundUpdate{};
  }

  // Lets a test show that no temporary or backup file stays beside the executable. The expected
  // list has one name, so the unspecified directory order does not matter.
  std::vector<std::string> install_folder_listing() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_install_folder.path()))
      names.push_back(entry.path().filename());
    return names;
  }

  static inline ScratchFolder* s_keys = nullptr;
  static inline MinisignKey s_key;
  static inline MinisignKey s_other_key;
  ReleaseServer m_server;
  ScratchFolder m_work;
  ScratchFolder m_install_folder;
  fs::path m_install_target;
};

// Each row is one server answer. A row with neither a version nor an error expects a successful
// check that found nothing, which is different from a failed check.
TEST_F(UpdateFlowTest, CheckAnswersByStatusAndDocument) {
  // A check reads the url and signature but does not download, so the address need not be served.
  const std::string entry = R"({"url":"https://h/r","signature":"c2ln"})";
  struct Case {
    const char* what;
    Answer answer;
    std::optional<std::string> found_version;  // nullopt: no update
    std::optional<std::string> error;
  };
  // The rows use both document shapes, a platforms map and a url with signature at the top level.
  // Against the current 2.0.0, "2.0.0+7" counts as newer although SemVer precedence ignores build
  // metadata, and "v2.1.0" is reported as "2.1.0". A malformed date or version fails the whole
  // check instead of reading as no update.
  const Case cases[] = {
      {"204", {204, ""}, std::nullopt, std::nullopt},
      {"equal version",
       {200, R"({"version":"2.0.0","platforms":{"linux-x86_64":)" + entry + "}}"},
       std::nullopt,
       std::nullopt},
      {"older version",
       {200, R"({"version":"v1.9.9","url":"https://h/r","signature":"s"})"},
       std::nullopt,
       std::nullopt},
      {"newer by build metadata only",
       {200, R"({"version":"2.0.0+7","platforms":{"linux-x86_64":)" + entry + "}}"},
       "2.0.0+7",
       std::nullopt},
      {"newer with a leading v",
       {200, R"({"version":"v2.1.0","platforms":{"linux-x86_64":)" + entry + "}}"},
       "2.1.0",
       std::nullopt},
      {"not found", {404, "missing"}, std::nullopt, kCouldNotFetchRelease},
      {"server error", {500, "{}"}, std::nullopt, kCouldNotFetchRelease},
      {"missing platform key",
       {200, R"({"version":"2.0.1","platforms":{"windows-x86_64":)" + entry + "}}"},
       std::nullopt,
       no_fallback_platform_text({"linux-x86_64"})},
      {"bad pub_date",
       {200, R"({"version":"2.0.1","pub_date":"yesterday","url":"https://h/r","signature":"s"})"},
       std::nullopt,
       "invalid value for `pub_date`: input contains invalid characters"},
      {"version 1.4",
       {200, R"({"version":"1.4","url":"https://h/r","signature":"s"})"},
       std::nullopt,
       "invalid semantic version: unexpected end of input while parsing patch version number"},
  };
  for (const auto& c : cases) {
    m_server.answer("/latest.json", c.answer);
    auto found = Updater(settings(), linux_target("")).check();
    if (c.error) {
      ASSERT_FALSE(found) << c.what;
      EXPECT_EQ(found.error(), *c.error) << c.what;
      continue;
    }
    ASSERT_TRUE(found) << c.what << ": " << found.error();
    // Tells "nothing found" from "found": a 204 must succeed with an empty inner value, a newer
    // version with a filled one.
    ASSERT_EQ(found->has_value(), c.found_version.has_value()) << c.what;
    if (c.found_version) {
      EXPECT_EQ((*found)->document.version.to_string(), *c.found_version) << c.what;
    }
  }
}

TEST_F(UpdateFlowTest, BothRequestsNameTheUpdaterAndWhatTheyAccept) {
  // The literal is split because a hex escape takes every hex digit that follows: written in one
  // piece, \x7f would swallow the E of ELF.
  publish(
      "\x7f"
      "ELF new launcher",
      s_key);
  m_server.answer("/linux/x86_64/2.0.0/unknown",
                  m_server.requests().empty() ? Answer{204, ""} : Answer{204, ""});
  UpdaterSettings s = settings();
  // The placeholders are filled from the target and the settings. With an empty bundle type the
  // last one becomes "unknown", which gives /linux/x86_64/2.0.0/unknown, the path answered with
  // 204 above.
  s.endpoints = {m_server.url("/{{target}}/{{arch}}/{{current_version}}/{{bundle_type}}")};
  ASSERT_TRUE(Updater(s, linux_target("")).check());

  Updater updater(settings(), linux_target(""));
  FoundUpdate update = check_finds_update(updater);
  NullEventSink events;
  ASSERT_TRUE(updater.download_and_install(update, events));

  auto requests = m_server.requests();
  // The three are the templated check, the plain check and the download, in that order; publish()
  // sets answers without sending a request.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].path, "/linux/x86_64/2.0.0/unknown");
  for (const auto& request : requests)
    EXPECT_EQ(request.get_header_value("User-Agent"), "corvelle-updater/2.0.0");
  EXPECT_EQ(requests[0].get_header_value("Accept"), "application/json");
  EXPECT_EQ(requests[1].get_header_value("Accept"), "application/json");
  EXPECT_EQ(requests[2].path, "/release");
  EXPECT_EQ(requests[2].get_header_value("Accept"), "application/octet-stream");
}

TEST_F(UpdateFlowTest, APlainHttpEndpointIsRefusedWithoutTheFlag) {
  UpdaterSettings s = settings();
  s.dangerous_insecure_transport_protocol = false;
  auto found = Updater(s, linux_target("")).check();
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error(), "The configured updater endpoint must use a secure protocol like `https`.");
  // The refusal comes before any connection, so the server must have seen nothing.
  EXPECT_TRUE(m_server.requests().empty());
}

TEST_F(UpdateFlowTest, AnUnreachableServerFailsTheCheck) {
  UpdaterSettings s = settings();
  // This relies on nothing listening on loopback port 1. The error has to name the endpoint, so
  // that a failure can be traced to its address.
  s.endpoints = {"http://127.0.0.1:1/latest.json"};
  auto found = Updater(s, linux_target("")).check();
  ASSERT_FALSE(found);
  EXPECT_NE(found.error().find("http://127.0.0.1:1/latest.json"), std::string::npos) << found.error();
}

TEST_F(UpdateFlowTest, DownloadFailureNamesTheStatusAndReason) {
  RecordingSink events;
  // No answer is set for this path, so the server replies 404. The failed request must not emit
  // even a started event.
  auto bytes = download_release(m_server.url("/nothing-here"), "2.0.0", events);
  ASSERT_FALSE(bytes);
  EXPECT_EQ(bytes.error(), "Download request failed with status: `404 Not Found`");
  EXPECT_TRUE(events.events().empty());
}

// Both framings must yield the same bytes and the same order of events; only contentLength
// differs, being 100000 when declared and null when chunked.
TEST_F(UpdateFlowTest, DownloadNotifiesStartedProgressAndFinishedInOrder) {
  const std::string body(100000, 'x');
  struct Case {
    const char* path;
    Answer answer;
    nlohmann::json content_length;
  };
  const Case cases[] = {
      {"/declared", {200, body, Answer::Length::Declared}, body.size()},
      {"/chunked", {200, body, Answer::Length::Chunked}, nullptr},
  };
  for (const auto& c : cases) {
    m_server.answer(c.path, c.answer);
    RecordingSink events;
    auto bytes = download_release(m_server.url(c.path), "2.0.0", events);
    ASSERT_TRUE(bytes) << bytes.error();
    EXPECT_EQ(bytes->size(), body.size());
    auto seen = events.events();
    // The least possible is started, one progress and finished. The loop below also needs this
    // bound, since it treats the first and last events as the outer two.
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen.front().second,
              (nlohmann::json{{"event", "started"}, {"contentLength", c.content_length}}));
    EXPECT_EQ(seen.back().second, (nlohmann::json{{"event", "finished"}}));
    std::size_t total = 0;
    // How the body is cut into chunks depends on the network reads, so the number of progress
    // events is left open. What must hold is that none is empty and that their lengths add up to
    // the body size.
    for (std::size_t i = 1; i + 1 < seen.size(); ++i) {
      EXPECT_EQ(seen[i].first, "updater-download");
      EXPECT_EQ(seen[i].second["event"], "progress");
      EXPECT_GT(seen[i].second["chunkLength"].get<std::size_t>(), 0u);
      total += seen[i].second["chunkLength"].get<std::size_t>();
    }
    EXPECT_EQ(total, body.size()) << c.path;
  }
}

TEST_F(UpdateFlowTest, AnEmptyDownloadOnlyFinishes) {
  m_server.answer("/empty", {200, ""});
  RecordingSink events;
  ASSERT_TRUE(download_release(m_server.url("/empty"), "2.0.0", events));
  auto seen = events.events();
  // An empty body is a success, yet without a byte received neither started nor progress is
  // emitted. A listener therefore cannot count on started coming before finished.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].second, (nlohmann::json{{"event", "finished"}}));
}

TEST_F(UpdateFlowTest, AVerifiedReleaseReplacesTheExecutableAndRuns) {
  // A real program is needed here: the release must pass the launcher's binary format check and
  // then be run from its new place.
  std::string release = read_file("/bin/true");
  publish(release, s_key);
  Updater updater(settings(), linux_target(""));
  FoundUpdate update = check_finds_update(updater);
  RecordingSink events;
  auto installed = updater.download_and_install(update, events);
  ASSERT_TRUE(installed) << installed.error();
  // Compared inside EXPECT_TRUE so that a mismatch does not print two whole binaries.
  EXPECT_TRUE(read_file(m_install_target) == release);
  struct stat info {};
  ASSERT_EQ(::stat(m_install_target.c_str(), &info), 0);
  // The mask keeps the setuid, setgid and sticky bits as well, so the mode must be exactly 0755
  // with none of them set.
  EXPECT_EQ(info.st_mode & 07777, 0755u);
  EXPECT_EQ(std::system(m_install_target.c_str()), 0);
  EXPECT_EQ(install_folder_listing(), std::vector<std::string>{"CorvelleLauncher"});
}

TEST_F(UpdateFlowTest, APackagedLauncherReportsTheUpdateAndLeavesItToThePackageManager) {
  // Only a Windows entry: the package manager needs none of its own.
  m_server.answer(
      "/latest.json",
      {200, nlohmann::json{{"version", "2.0.1"},
                           {"platforms", {{"windows-x86_64", {{"url", "http://x/"}, {"signature", "c2ln"}}}}}}
                .dump()});
  UpdaterSettings s = settings();
  s.bundle_type = kDebianPackageKind;
  // The bundle type goes into the target as well as the settings; it is what turns the handling
  // into PackageManager and lifts the need for a linux-x86_64 entry.
  Updater updater(s, linux_target(s.bundle_type));
  FoundUpdate update = check_finds_update(updater);
  EXPECT_EQ(update.handling, UpdateHandling::PackageManager);
  nlohmann::json answer = found_update_to_json(update, "2.0.0");
  EXPECT_EQ(answer["version"], "2.0.1");
  EXPECT_EQ(answer["packageManager"], true);

  NullEventSink events;
  // The update is still reported to the user, but installing it is refused before the download
  // starts, as the request count below shows.
  auto installed = updater.download_and_install(update, events);
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error(), kLeftToPackageManager);
  EXPECT_EQ(read_file(m_install_target), "old launcher");
  EXPECT_EQ(m_server.requests().size(), 1u);  // the check, no download

  // The per-user copy keeps the self-update, and so its platform rule.
  auto unpackaged = Updater(settings(), linux_target("")).check();
  ASSERT_FALSE(unpackaged);
  EXPECT_NE(unpackaged.error().find("None of the fallback platforms"), std::string::npos)
      << unpackaged.error();
}

// The three cases fail at different stages: the key id, the signature over the bytes, and the file
// format. The last is signed correctly, so a valid signature alone does not get a file installed.
TEST_F(UpdateFlowTest, ARefusedReleaseLeavesNothingOnDisk) {
  struct Case {
    const char* what;
    std::string published;  // what was signed
    std::string served;     // what the server sends
    bool other_key;
    std::string error;
  };
  const std::string elf =
      "\x7f"
      "ELF new launcher";
  const Case cases[] = {
      {"signed with another key", elf, elf, true, kKeyIdMismatch},
      {"corrupted in transit", elf,
       "\x7f"
       "ELF new launcheR",
       false, kVerificationFailed},
      {"signed but not a launcher", "#!/bin/sh\nexit 0\n", "#!/bin/sh\nexit 0\n", false,
       kInvalidBinaryFormat},
  };
  for (const auto& c : cases) {
    publish(c.published, c.other_key ? s_other_key : s_key);
    // Must follow publish(), which sets /release itself. Only the served bytes change, so the
    // document still carries the signature of c.published.
    m_server.answer("/release", {200, c.served});
    Updater updater(settings(), linux_target(""));
    FoundUpdate update = check_finds_update(updater);
    NullEventSink events;
    auto installed = updater.download_and_install(update, events);
    ASSERT_FALSE(installed) << c.what;
    EXPECT_EQ(installed.error(), c.error) << c.what;
    EXPECT_EQ(read_file(m_install_target), "old launcher") << c.what;
    EXPECT_EQ(install_folder_listing(), std::vector<std::string>{"CorvelleLauncher"}) << c.what;
  }
}

// The document is unsigned; the trusted comment is not. An old release,
// genuinely signed, offered under a higher version is refused before
// anything is written, and so is one whose comment names no valid version.
TEST_F(UpdateFlowTest, AReleaseSignedAsAnotherVersionIsRefusedBeforeAnythingIsWritten) {
  struct Case {
    std::string offered;
    std::string trusted_comment;
    std::string error;  // empty: installed
  };
  // The signed version is read from a version: field or from the words after the product name. The
  // whole version has to match, so 2.0.1 does not cover 2.0.1+7, while a leading v makes no
  // difference. An empty field is refused, and leaves the gap seen in its message.
  const Case cases[] = {
      {"99.0.0", "timestamp:1765000000\tfile:CorvelleLauncher-2.0.0-linux-x86_64\tversion:2.0.0",
       "The release is signed as version 2.0.0, not as the offered version 99.0.0"},
      {"2.0.1", "Corvelle Launcher 2.0.0 CorvelleLauncher-2.0.0-linux-x86_64",
       "The release is signed as version 2.0.0, not as the offered version 2.0.1"},
      {"2.0.1+7", "timestamp:1765000000\tversion:2.0.1",
       "The release is signed as version 2.0.1, not as the offered version 2.0.1+7"},
      {"2.0.1", "timestamp:1765000000\tversion:",
       "The release is signed as version , not as the offered version 2.0.1"},
      {"v2.0.1", "timestamp:1765000000\tfile:CorvelleLauncher-2.0.1-linux-x86_64\tversion:2.0.1", ""},
      {"2.0.1", "Corvelle Launcher 2.0.1", ""},
  };
  const std::string release = read_file("/bin/true");
  for (const auto& c : cases) {
    // An accepted case leaves the release in place. Without this reset the next accepted case
    // would pass its comparison even if nothing had been installed.
    write_file(m_install_target, "old launcher");
    publish(release, s_key, c.offered, c.trusted_comment);
    Updater updater(settings(), linux_target(""));
    FoundUpdate update = check_finds_update(updater);
    RecordingSink events;
    auto installed = updater.download_and_install(update, events);
    if (c.error.empty()) {
      ASSERT_TRUE(installed) << c.trusted_comment << ": " << installed.error();
      EXPECT_TRUE(read_file(m_install_target) == release) << c.trusted_comment;
      continue;
    }
    ASSERT_FALSE(installed) << c.trusted_comment;
    EXPECT_EQ(installed.error(), c.error);
    EXPECT_EQ(read_file(m_install_target), "old launcher") << c.trusted_comment;
    EXPECT_EQ(install_folder_listing(), std::vector<std::string>{"CorvelleLauncher"}) << c.trusted_comment;
    // Refused before the update waits for game installs or touches anything.
    for (const auto& [name, payload] : events.events()) EXPECT_EQ(name, kDownloadEvent) << c.trusted_comment;
  }
}

// The install blocks while a game install runs, so it goes on a second thread while this one holds
// the guard and watches the events.
TEST_F(UpdateFlowTest, AnUpdateWaitsForRunningGameInstalls) {
  std::string release = read_file("/bin/true");
  publish(release, s_key);
  Updater updater(settings(), linux_target(""));
  FoundUpdate update = check_finds_update(updater);
  RecordingSink events;

  // On the heap so that reset() can end the game install partway through the test.
  auto install = std::make_unique<installer::RunningInstallGuard>();
  std::thread updating([&] {
    EXPECT_TRUE(updater.download_and_install(update, events));
    events.emit("test-returned", nullptr);  // so a missing wait fails instead of hanging
  });
  std::string first = events.wait_for_any({"updater-waiting", "test-returned"});
  // An EXPECT, not an ASSERT: returning here would destroy a thread that has not been joined,
  // which terminates the process.
  EXPECT_EQ(first, "updater-waiting");
  // Verified and ready, but the game install still runs: nothing replaced.
  EXPECT_EQ(read_file(m_install_target), "old launcher");
  install.reset();
  // Joining first makes sure the replacement is done before the file is read, and that the thread
  // no longer uses the locals it captured by reference.
  updating.join();
  EXPECT_TRUE(read_file(m_install_target) == release);

  auto seen = events.events();
  auto waiting =
      std::find_if(seen.begin(), seen.end(), [](const auto& e) { return e.first == "updater-waiting"; });
  ASSERT_NE(waiting, seen.end());
  // The count is the one guard held above. The event just before it is finished, so running games
  // hold up the replacement but not the download.
  EXPECT_EQ(waiting->second, (nlohmann::json{{"runningInstalls", 1}}));
  EXPECT_EQ(std::prev(waiting)->second, (nlohmann::json{{"event", "finished"}}));
}

// Unlike Updater, PageUpdater takes no update argument: check() stores what it found and
// download_and_install() uses it. The calls here walk through that state: empty, filled, used up
// by a successful install, then a check that finds nothing.
TEST_F(UpdateFlowTest, ThePageUpdaterKeepsTheFoundUpdateForTheInstall) {
  std::string release = read_file("/bin/true");
  publish(release, s_key);
  RecordingSink events;
  PageUpdater updater(settings());

  auto early = updater.download_and_install(events);
  ASSERT_FALSE(early);
  EXPECT_EQ(early.error(), "No update was found to download and install");

  auto checked = updater.check();
  ASSERT_TRUE(checked) << checked.error();
  EXPECT_EQ(checked->dump(), (nlohmann::json{{"version", "2.0.1"},
                                             {"currentVersion", "2.0.0"},
                                             {"date", "2026-12-15T13:29:10Z"},
                                             {"body", "Notes"}})
                                 .dump());
  auto installed = updater.download_and_install(events);
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_TRUE(read_file(m_install_target) == release);
  // Once in place, the same release is not installed a second time.
  auto again = updater.download_and_install(events);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "No update was found to download and install");

  m_server.answer("/latest.json", {204, ""});
  auto none = updater.check();
  ASSERT_TRUE(none) << none.error();
  // Finding no update is a successful check whose JSON is null, so the page can tell it from an
  // error.
  EXPECT_EQ(none->dump(), "null");
}

}  // namespace
}  // namespace corvelle::updater
