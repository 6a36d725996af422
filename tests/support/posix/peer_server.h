#pragma once
// The web servers studios host their archives on, run for real by a test:
// Debian's nginx, Apache and lighttpd, each started on 127.0.0.1 at a free
// port with a configuration of the test's own (tests/support/peers/) in a
// temporary folder, serving a folder the test fills, and stopped when the
// object goes. POSIX only: they are Linux programs.
#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <optional>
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
};

class PeerServer {
 public:
  PeerServer(PeerKind kind, PeerOptions options = {});
  ~PeerServer();
  PeerServer(const PeerServer&) = delete;
  PeerServer& operator=(const PeerServer&) = delete;

  // Whether the server took its port and answers connections; when not,
  // why (its error log, or what kept it from starting).
  bool running() const { return m_pid > 0 && m_port > 0; }
  const std::string& failure() const { return m_failure; }

  const char* name() const;
  // The folder served at "/".
  const std::filesystem::path& root() const { return m_root; }
  std::string url(const std::string& path = "/game.zip") const;
  // nginx only: one line per request, "CONNECTION REQUEST_ON_IT STATUS "RANGE" BODY_BYTES".
  std::string access_log() const;

 private:
  void start(const PeerOptions& options);

  PeerKind m_kind;
  TempFolder m_folder{TempFolderAccess::AllUsers};
  std::filesystem::path m_root;
  int m_port = 0;
  pid_t m_pid = -1;
  std::string m_failure;
};

// "nginx", "apache2" or "lighttpd" is installed (scripts/setup-deps).
bool peer_installed(PeerKind kind);

}  // namespace corvelle::testing
