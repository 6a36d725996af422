/*
 * Gives the tests an HTTP server that answers from memory, ZIP archives with chosen entries and
 * headers, and sorted folder listings. The server's handler and publish() share one map under a
 * mutex, so files can be added or replaced while the server thread runs. url() needs the port that
 * start() sets. make_zip() builds the bytes in process on Windows; elsewhere it writes a JSON
 * description and has a Python script turn it into the archive.
 */
#include "support.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>

#ifdef _WIN32
#include "zip_builder.h"
#endif

namespace corvelle::installer::testing {
namespace fs = std::filesystem;

TestServer::TestServer() {
  // The key is what follows "/files/", without a leading slash: a body published as "demo.zip" is
  // served at "/files/demo.zip".
  m_server.Get(R"(/files/(.+))", [this](const httplib::Request& request, httplib::Response& response) {
    std::lock_guard lock(m_mutex);
    auto it = m_files.find(request.matches[1]);
    if (it == m_files.end()) {
      response.status = 404;
      response.set_content("<html><body>Not Found</body></html>", "text/html");
      return;
    }
    response.set_content(it->second, "application/zip");
  });
}

void TestServer::start() {
  // Binding on the calling thread sets m_port before the server thread starts. The wait below
  // keeps start() from returning before the server is running.
  m_port = m_server.bind_to_any_port("127.0.0.1");
  m_thread = std::thread([this] { m_server.listen_after_bind(); });
  while (!m_server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TestServer::~TestServer() {
  m_server.stop();
  // The thread is not joinable if start() was never called, and joining it then would throw.
  if (m_thread.joinable()) m_thread.join();
}

void TestServer::publish(const std::string& path, std::string body) {
  std::lock_guard lock(m_mutex);
  m_files[path] = std::move(body);
}

std::string TestServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

#ifdef _WIN32
// The same headers make_zip.py writes: a Unix "made by" with the mode in the
// high half of the external attributes, or a Windows one with the folder bit;
// a name outside ASCII carries the UTF-8 flag, as Python's zipfile sets it.
fs::path make_zip(const fs::path& out, const std::vector<ZipEntrySpec>& entries) {
  std::vector<archive::testing::BuilderEntry> built;
  for (const auto& entry : entries) {
    const bool folder = entry.name.ends_with('/');
    archive::testing::BuilderEntry item;
    item.name = entry.name;
    item.content = entry.data;
    // Where char is signed, a byte such as 0xC3 is negative and would never compare as 0x80 or
    // more without the cast.
    if (std::any_of(entry.name.begin(), entry.name.end(),
                    [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
      item.flags = 0x800;
    }
    if (entry.deflate) {
      item.method = 8;
      item.stored = archive::testing::raw_deflate(entry.data);
    }
    if (entry.mode) {
      item.made_by = (3u << 8) | 20;
      // The cast comes before the shift because the result needs the top bit: a file with mode
      // 0644 gives 0100644, or 0x81A4, and so 0x81A40000.
      item.external_attributes = static_cast<std::uint32_t>((folder ? 0040000 : 0100000) | *entry.mode) << 16;
    } else {
      item.made_by = 20;
      item.external_attributes = folder ? 0x10 : 0;
    }
    built.push_back(std::move(item));
  }
  write_file(out, archive::testing::build_zip(built));
  return out;
}
#else
fs::path make_zip(const fs::path& out, const std::vector<ZipEntrySpec>& entries) {
  nlohmann::json spec = {{"out", out.string()}, {"entries", nlohmann::json::array()}};
  for (const auto& entry : entries) {
    nlohmann::json item = {{"name", entry.name}, {"deflate", entry.deflate}};
    // Bytes travel as code points 0..255; the script encodes them as Latin-1.
    std::string utf8;
    for (unsigned char c : entry.data) {
      if (c < 0x80) {
        utf8 += static_cast<char>(c);
      } else {
        // Two-byte UTF-8 for 0x80 to 0xFF: 0xE9 becomes 0xC3 0xA9. Raw bytes would not do, as
        // dump() throws on invalid UTF-8.
        utf8 += static_cast<char>(0xC0 | (c >> 6));
        utf8 += static_cast<char>(0x80 | (c & 0x3F));
      }
    }
    item["data"] = utf8;
    item["mode"] = entry.mode ? nlohmann::json(*entry.mode) : nlohmann::json(nullptr);
    spec["entries"].push_back(item);
  }
  const fs::path spec_file = out.string() + ".json";
  write_file(spec_file, spec.dump());
  run_or_fail(std::string("python3 '") + CORVELLE_MAKE_ZIP_SCRIPT + "' '" + spec_file.string() + "'");
  fs::remove(spec_file);
  return out;
}
#endif

void run_or_fail(const std::string& command) {
  const int status = std::system(command.c_str());
  // ASSERT_EQ returns from this function only, so after a failed command the caller still goes on;
  // make_zip() then removes its JSON file as usual.
  ASSERT_EQ(status, 0) << command;
}

std::vector<std::string> list_tree(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  // Iteration errors end the loop instead of throwing, so a folder that does not exist gives an
  // empty list.
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::u8string relative = fs::relative(it->path(), folder).generic_u8string();
    std::string name(relative.begin(), relative.end());
    // is_directory() follows links, so a link to a folder is ruled out separately and gets no
    // slash.
    if (it->is_directory() && !it->is_symlink()) name += '/';
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace corvelle::installer::testing
