#pragma once
// Points the local application-data folder at a fresh temporary folder for one
// test, so no test ever touches the real home folder.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace corvelle::testing {

class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : m_name(name) {
    if (const char* old = std::getenv(name)) m_old = old;
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (m_old) {
      ::setenv(m_name.c_str(), m_old->c_str(), 1);
    } else {
      ::unsetenv(m_name.c_str());
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string m_name;
  std::optional<std::string> m_old;
};

class TempDataHome {
 public:
  TempDataHome() : m_root(make_root()), m_env("XDG_DATA_HOME", m_root.c_str()) {}
  ~TempDataHome() {
    std::error_code ignored;
    std::filesystem::remove_all(m_root, ignored);
  }
  const std::filesystem::path& root() const { return m_root; }
  std::filesystem::path studio() const { return m_root / "CorvelleStudio"; }
  std::filesystem::path registry_file() const { return studio() / "installed.json"; }

  void write_registry(std::string_view bytes) const {
    std::filesystem::create_directories(studio());
    std::ofstream(registry_file(), std::ios::binary) << bytes;
  }

 private:
  static std::filesystem::path make_root() {
    std::string pattern = (std::filesystem::temp_directory_path() / "corvelle-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
  }
  std::filesystem::path m_root;
  ScopedEnv m_env;
};

inline std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace corvelle::testing
