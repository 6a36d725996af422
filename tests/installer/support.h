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

namespace corvelle::installer::testing {

// A fresh folder under /tmp, removed with everything below it at the end.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  const std::filesystem::path& path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

// Points XDG_DATA_HOME at a fresh folder for the test's lifetime.
class DataHome {
 public:
  DataHome();
  ~DataHome();
  std::filesystem::path studio() const { return m_folder.path() / "CorvelleStudio"; }
  std::filesystem::path games() const { return studio() / "Games"; }
  std::filesystem::path root() const { return m_folder.path(); }

 private:
  TempFolder m_folder;
  std::optional<std::string> m_previous;
};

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

// Archive with exactly these entry names, written by Python's zipfile.
std::filesystem::path make_zip(const std::filesystem::path& out, const std::vector<ZipEntrySpec>& entries);

std::string read_file(const std::filesystem::path& file);
void write_file(const std::filesystem::path& file, const std::string& bytes);
// Runs a shell command and fails the test when it does not exit with 0.
void run_or_fail(const std::string& command);

// Every file and folder below `folder`, relative, slash-separated, sorted;
// folders end with '/'.
std::vector<std::string> list_tree(const std::filesystem::path& folder);

// Events kept in order, safe to fill from any thread.
class RecordingSink final : public EventSink {
 public:
  void emit(std::string_view name, const nlohmann::json& payload) override;
  std::vector<nlohmann::json> payloads(std::string_view name) const;

 private:
  mutable std::mutex m_mutex;
  std::vector<std::pair<std::string, nlohmann::json>> m_events;
};

}  // namespace corvelle::installer::testing
