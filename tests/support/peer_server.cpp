/*
 * Runs a real web server for a test, waits until it answers, and later turns its access log into
 * numbers. The constructor makes the folders, then start() fills in a configuration template,
 * launches the program through peer_process and polls the port; only a successful poll sets
 * m_port. A failed start does not throw but leaves its text in m_failure, so running() has to be
 * checked before url() is used. The log readers parse the file afresh on each call.
 */
#include "support/peer_server.h"

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>
#include <vector>

#include "ranges/internal/host_manners.h"
#include "support/files.h"
#include "support/peer_process.h"
#include "support/range_server_socket.h"

namespace corvelle::testing {

namespace fs = std::filesystem;

namespace {

struct PeerProgram {
  const char* name;
  const char* executable;
  const char* config;  // in tests/support/peers/
};

PeerProgram program(PeerKind kind) {
  switch (kind) {
    case PeerKind::Nginx:
      return {"nginx", "/usr/sbin/nginx", "nginx.conf.in"};
    case PeerKind::Apache:
      return {"apache", "/usr/sbin/apache2", "apache.conf.in"};
    case PeerKind::Lighttpd:
      return {"lighttpd", "/usr/sbin/lighttpd", "lighttpd.conf.in"};
  }
  return {"", "", ""};
}

// A port nobody listens on now; the server takes it a moment later.
int free_port() {
  int port = 0;
  // Listening on port 0 lets the system pick the number, which is written into port before the
  // socket is closed again.
  range_socket::close_socket(range_socket::listen_on_loopback(port));
  return port;
}

void replace_all(std::string& text, const std::string& from, const std::string& to) {
  // The search resumes after the inserted text, so a replacement that contains the placeholder is
  // not expanded again. An empty `from` would match forever.
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

std::string options_text(PeerKind kind, const PeerOptions& options) {
  std::string text;
  // Empty means no limit was asked for. A limit of 512 becomes "limit_rate 512k;" for nginx and a
  // bare 512 for the other two.
  const std::string rate = options.kib_per_connection ? std::to_string(*options.kib_per_connection) : "";
  if (kind == PeerKind::Nginx) {
    if (options.max_ranges) text += "    max_ranges " + std::to_string(*options.max_ranges) + ";\n";
    // An empty Last-Modified takes the header away.
    if (!options.validators) text += "    etag off;\n    add_header Last-Modified \"\";\n";
    if (!rate.empty()) text += "    limit_rate " + rate + "k;\n";
  } else if (kind == PeerKind::Apache) {
    if (options.max_ranges) text += "MaxRanges " + std::to_string(*options.max_ranges) + "\n";
    if (!options.validators) text += "FileETag None\nHeader unset Last-Modified\n";
    if (!rate.empty())
      text +=
          "LoadModule ratelimit_module /usr/lib/apache2/modules/mod_ratelimit.so\n"
          "LoadModule env_module /usr/lib/apache2/modules/mod_env.so\n"
          "<Location \"/\">\n  SetOutputFilter RATE_LIMIT\n  SetEnv rate-limit " +
          rate + "\n</Location>\n";
  } else {
    // Validators work the other way round here: text is added when they are wanted, not when they
    // are refused. max_ranges changes nothing for lighttpd.
    if (options.validators) text += "mimetype.assign = ( \".zip\" => \"application/zip\" )\n";
    if (!rate.empty()) text += "connection.kbytes-per-second = " + rate + "\n";
  }
  return text;
}

// Paths in their Unix form, as the server reads them.
std::vector<std::string> arguments(PeerKind kind, const std::string& executable, const std::string& prefix,
                                   const std::string& config) {
  switch (kind) {
    case PeerKind::Nginx:
      return {executable, "-p", prefix, "-c", config, "-e", prefix + "/error.log"};
    case PeerKind::Apache:
      // -X here and -D for lighttpd keep the server in the foreground, so the process id that was
      // started stays the one to watch and to stop.
      return {executable, "-X", "-d", prefix, "-f", config};
    case PeerKind::Lighttpd:
      return {executable, "-D", "-f", config};
  }
  return {};
}

}  // namespace

bool peer_installed(PeerKind kind) { return peer_process::installed(program(kind).executable); }

PeerServer::PeerServer(PeerKind kind, PeerOptions options)
    : m_kind(kind),
      m_folder(TempFolderAccess::AllUsers, peer_process::folder_base()),
      m_root(m_folder.path() / "www") {
  fs::create_directories(m_root);
  // The umask can narrow the mode of a newly created folder, so the permissions are set in a step
  // of their own.
  fs::permissions(m_root, fs::perms::all);
  start(options);
}

void PeerServer::start(const PeerOptions& options) {
  const PeerProgram peer = program(m_kind);
  std::string config = read_file(fs::path(CORVELLE_PEER_CONFIGS) / peer.config);
  // read_file gives the same empty text for a missing template and for an empty one, and both end
  // the start here.
  if (config.empty()) {
    m_failure = std::string("no configuration template ") + peer.config;
    return;
  }
  const int port = free_port();
  const std::string prefix = peer_process::unix_path(m_folder.path());
  replace_all(config, "@PREFIX@", prefix);
  replace_all(config, "@ROOT@", peer_process::unix_path(m_root));
  replace_all(config, "@PORT@", std::to_string(port));
  replace_all(config, "@OPTIONS@", options_text(m_kind, options));
  const fs::path config_file = m_folder.path() / "server.conf";
  write_file(config_file, config);

  m_process = peer_process::start(arguments(m_kind, peer.executable, prefix, prefix + "/server.conf"),
                                  prefix + "/output.log", m_folder.path());
  if (m_process <= 0) {
    m_process = -1;
    m_failure = std::string("could not start ") + peer.executable;
    return;
  }
  // Up when it accepts a connection; gone when it exits first.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < give_up) {
    // Looked at before the port, so a server that exits early is reported at once with its logs
    // instead of after the full minute. The id is dropped because stop() must not signal a process
    // that has already ended.
    if (!peer_process::running(m_process)) {
      m_process = -1;
      m_failure = read_file(m_folder.path() / "output.log") + read_file(m_folder.path() / "error.log");
      return;
    }
    if (range_socket::accepts_on_loopback(port)) {
      // Set before the next call, since url() builds the address from m_port.
      m_port = port;
      // The port may have served another server in this process.
      ranges::forget_host_manner(url());
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The process is still running at this point and m_process keeps its id, so the destructor ends
  // it; m_port stays 0, which makes running() false.
  m_failure = std::string(peer.name) + " did not take its port";
}

// The body runs before the members are destroyed, so the server has ended by the time m_folder
// goes.
PeerServer::~PeerServer() { stop(); }

void PeerServer::stop() {
  // Makes a second call harmless, such as a test's own stop() followed by the destructor.
  if (m_process <= 0) return;
  peer_process::stop(m_process);
  m_process = -1;
}

const char* PeerServer::name() const { return program(m_kind).name; }

std::string PeerServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

std::string PeerServer::access_log() const { return read_file(m_folder.path() / "access.log"); }

std::uint64_t PeerServer::body_bytes_logged() const {
  std::uint64_t total = 0;
  std::istringstream lines(access_log());
  std::string line;
  while (std::getline(lines, line)) {
    const auto last = line.find_last_of(' ');
    if (last == std::string::npos) continue;
    // "-" (lighttpd, nothing sent) counts as nothing.
    total += std::strtoull(line.c_str() + last + 1, nullptr, 10);
  }
  return total;
}

PeerServer::SingleRanges PeerServer::single_ranges_logged() const {
  SingleRanges seen;
  std::istringstream lines(access_log());
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string connection, on_it, status, range;
    fields >> connection >> on_it >> status >> range;
    // The logged range keeps its opening quote, hence the quote in the prefix. A list such as
    // "bytes=0-1, 5-6" is cut at the space, but the piece that was read still holds the comma and
    // is skipped.
    if (status != "206" || range.find(',') != std::string::npos || range.starts_with("\"bytes=-")) continue;
    seen.connections.insert(connection);
    ++seen.requests;
  }
  return seen;
}

}  // namespace corvelle::testing
