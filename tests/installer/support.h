#pragma once
// Shared pieces of the installer tests: a private data home per test, an
// in-process HTTP server on 127.0.0.1, archives made by real tools.
#include <httplib.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/event_sink.h"
#include "support/data_folder.h"
#include "support/files.h"
#include "support/recording_sink.h"
#include "support/temp_folder.h"

namespace corvelle::installer::testing {

// The shared test support under the names the installer tests use.
using TempFolder = corvelle::testing::TempFolder;
using DataHome = corvelle::testing::TempDataFolder;
using corvelle::testing::read_file;
using corvelle::testing::write_file;

// A cpp-httplib server on 127.0.0.1, on its own thread. Tests add routes
// before start(), or publish files at any time.
class TestServer {
 public:
  TestServer();
  ~TestServer();
  httplib::Server& routes() { return m_server; }
  void start();
  void publish(const std::string& path, std::string body);
  std::string url(const std::string& path) const;
  int port() const { return m_port; }

 private:
  httplib::Server m_server;
  std::thread m_thread;
  int m_port = 0;
  std::mutex m_mutex;
  std::map<std::string, std::string> m_files;
};

struct ZipEntrySpec {
  std::string name;
  std::string data;
  std::optional<int> mode = 0644;  // nullopt: made on Windows, no Unix bits
  bool deflate = true;
};

// An archive made at build time by make_fixtures.py (Info-ZIP zip, Python).
inline std::filesystem::path fixture(const std::string& name) {
  return corvelle::testing::utf8_path(CORVELLE_INSTALLER_FIXTURES) / name;
}

// Archive with exactly these entry names, written by Python's zipfile (on
// Windows, where no Python runs inside the test, by the archive tests' own
// byte-exact builder with the same headers).
std::filesystem::path make_zip(const std::filesystem::path& out, const std::vector<ZipEntrySpec>& entries);

// Runs a shell command and fails the test when it does not exit with 0.
void run_or_fail(const std::string& command);

// Every file and folder below `folder`, relative, slash-separated, sorted;
// folders end with '/'.
std::vector<std::string> list_tree(const std::filesystem::path& folder);

using corvelle::testing::RecordingSink;

}  // namespace corvelle::installer::testing
