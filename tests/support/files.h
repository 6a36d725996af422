#pragma once
// Whole files and UTF-8 paths in tests. A path is always built from UTF-8
// through utf8_path: std::filesystem reads a plain std::string in the ANSI
// code page on Windows, which loses every name outside it.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace corvelle::testing {

// The file's bytes; empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);

// Replaces the file with `bytes`, creating the folders above it.
void write_file(const std::filesystem::path& path, std::string_view bytes);

std::filesystem::path utf8_path(std::string_view text);
std::string path_utf8(const std::filesystem::path& path);

// `size` bytes of noise that the seed always makes the same: content that
// does not compress, for archives of a known size.
std::string random_bytes(std::size_t size, unsigned seed);

}  // namespace corvelle::testing
