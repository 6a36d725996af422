#pragma once
#include <filesystem>
#include <functional>
#include <string>

#include "common/result.h"

namespace corvelle::testing {

// A fresh folder under /tmp, removed with everything in it at the end.
class TempFolder {
 public:
  TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder();
  const std::filesystem::path& path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

// Runs `body` in a child process that, when we are root, has dropped to the
// unprivileged user "nobody", so that file permissions apply to it. Returns
// the text `body` gave back.
std::string run_unprivileged(const std::function<std::string()>& body);

// "ok", or the error text: what a command would answer.
inline std::string status_text(const Status& status) { return status ? "ok" : status.error(); }

void write_file(const std::filesystem::path& path, const std::string& content);
std::string read_file(const std::filesystem::path& path);

}  // namespace corvelle::testing
