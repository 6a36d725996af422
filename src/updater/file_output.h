#pragma once
// Writing a verified release to disk, with the system's error texts.
#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <system_error>

#include "common/result.h"

namespace corvelle::updater {

std::string file_error_text(const std::error_code& error);

class FileOutput {
 public:
  // Creates a new file; an existing one is an error, never overwritten.
  static Result<FileOutput> create(const std::filesystem::path& path, unsigned permissions = 0644);
  FileOutput(FileOutput&& other) noexcept;
  FileOutput& operator=(FileOutput&&) = delete;
  ~FileOutput();

  Status write(std::span<const std::byte> bytes);
  // Flushes the data to the disk before closing: a rename that follows must
  // never expose a file whose contents are still in flight.
  Status sync_and_close();
  Status close();

 private:
  explicit FileOutput(int handle) : m_handle(handle) {}
  int m_handle = -1;
};

Status write_whole_file(const std::filesystem::path& path, std::span<const std::byte> bytes);

}  // namespace corvelle::updater
