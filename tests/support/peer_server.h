#pragma once
// The web servers studios host their archives on, run for real by a test:
// Debian's nginx, Apache and lighttpd, each started on 127.0.0.1 at a free
// port with a configuration of the test's own (tests/support/peers/) in a
// temporary folder, serving a folder the test fills, and stopped when the
// object goes. They are Linux programs: the Windows build's tests start them
// on the Linux side of Wine (support/peer_process.h).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "support/temp_folder.h"

namespace corvelle::testing {

enum class PeerKind { Nginx, Apache, Lighttpd };

struct PeerOptions {
  // More ranges than this in one request get the whole file (nginx
  // max_ranges, Apache MaxRanges); lighttpd serves the first ten, always.
  std::optional<std::size_t> max_ranges;
  // Neither ETag nor Last-Modified.
  bool validators = true;
  // Each connection held to this many KiB a second (nginx limit_rate,
  // Apache mod_ratelimit, lighttpd connection.kbytes-per-second).
  std::optional<unsigned> kib_per_connection;
};

class PeerServer {
 public:
  PeerServer(PeerKind kind, PeerOptions options = {});
  ~PeerServer();
  PeerServer(const PeerServer&) = delete;
  PeerServer& operator=(const PeerServer&) = delete;

  // Whether the server took its port and answers connections; when not,
  // why (its error log, or what kept it from starting).
  bool running() const { return m_process > 0 && m_port > 0; }
  const std::string& failure() const { return m_failure; }

  const char* name() const;
  // The folder served at "/".
  const std::filesystem::path& root() const { return m_root; }
  std::string url(const std::string& path = "/game.zip") const;
  // One line per request, "CONNECTION REQUEST_ON_IT STATUS "RANGE" BODY_BYTES":
  // nginx numbers its connections, Apache gives the client's port, lighttpd
  // gives "- -" for the two.
  std::string access_log() const;
  // The body bytes of every request in the access log. lighttpd writes its
  // log when it stops: call stop() first for a count that misses nothing.
  std::uint64_t body_bytes_logged() const;
  // The requests answered with one range of the file that is not its end
  // ("bytes=-N"), and the connections that served them, as the log tells
  // them apart (lighttpd cannot).
  struct SingleRanges {
    std::set<std::string> connections;
    int requests = 0;
  };
  SingleRanges single_ranges_logged() const;

  // Ends the server and waits for it (the destructor does it too).
  void stop();

 private:
  void start(const PeerOptions& options);

  PeerKind m_kind;
  TempFolder m_folder;
  std::filesystem::path m_root;
  int m_port = 0;
  long m_process = -1;
  std::string m_failure;
};

// "nginx", "apache2" or "lighttpd" is installed (scripts/setup-deps).
bool peer_installed(PeerKind kind);

}  // namespace corvelle::testing
