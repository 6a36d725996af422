/*
 * Reads and writes whole files in binary mode, so no line ending is translated, and converts paths
 * to and from UTF-8 through char8_t strings.
 */
#include "support/files.h"

#include <fstream>
#include <random>
#include <sstream>

namespace corvelle::testing {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Streaming the buffer reports a read error (a folder, say) as an empty
  // result; an istreambuf_iterator would throw.
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void write_file(const fs::path& path, std::string_view bytes) {
  // A bare file name has no parent, and create_directories would fail on an empty path.
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

fs::path utf8_path(std::string_view text) {
  return fs::path(std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

std::string path_utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

std::string random_bytes(std::size_t size, unsigned seed) {
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  // The standard fixes the sequence of mt19937, so a seed gives the same bytes everywhere; the
  // cast keeps the low eight bits of each number.
  for (char& c : bytes) c = static_cast<char>(generator());
  return bytes;
}

}  // namespace corvelle::testing
