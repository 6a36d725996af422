#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "archive/zip_archive.h"

namespace corvelle::archive::testing {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "corvelle-archive-XXXXXX").string();
    m_path = ::mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
  }
  const std::filesystem::path& path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

inline void write_file(const std::filesystem::path& file, std::string_view bytes) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs a shell command in `dir`; true when it exits 0.
inline bool run_in(const std::filesystem::path& dir, const std::string& command) {
  const std::string line = "cd '" + dir.string() + "' && { " + command + " ; } >/dev/null 2>&1";
  return std::system(line.c_str()) == 0;
}

// The entry's whole decompressed data, or the reader's error text.
inline Result<std::string> read_all(ZipArchive& archive, std::size_t index) {
  std::string out;
  auto status = archive.read_entry(index, [&out](std::span<const std::byte> chunk) -> Status {
    out.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
    return {};
  });
  if (!status) return fail(status.error());
  return out;
}

// Opens `bytes` written to a file in `dir`.
inline Result<std::unique_ptr<ZipArchive>> open_bytes(const TempDir& dir, std::string_view bytes) {
  const auto file = dir.path() / "fixture.zip";
  write_file(file, bytes);
  return ZipArchive::open(file);
}

}  // namespace corvelle::archive::testing
