#pragma once
// Positioned reads from one open file. Each ZipArchive owns its own reader, so
// threads never share a file offset or a lock.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

#include "common/result.h"

namespace corvelle::archive {

// Positioned reads from bytes that may not be a whole file on disk: the end
// of an archive fetched over the network is read through the same code.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::uint64_t size() const = 0;
  // Fills `out` exactly from `offset`; a short source is an invalid archive.
  virtual Status read_exact(std::uint64_t offset, std::span<std::byte> out) const = 0;
};

class FileReader final : public ByteSource {
 public:
  static Result<FileReader> open(const std::filesystem::path& file);
  FileReader(FileReader&& other) noexcept;
  FileReader& operator=(FileReader&& other) noexcept;
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;
  ~FileReader() override;

  std::uint64_t size() const override { return m_size; }
  // Fills `out` exactly from `offset`; a short file is an invalid archive.
  Status read_exact(std::uint64_t offset, std::span<std::byte> out) const override;
  // Tells the kernel the range will be read front to back once.
  void advise_sequential(std::uint64_t offset, std::uint64_t length) const;

 private:
  // A file descriptor on POSIX, a HANDLE on Windows.
  using Native = std::intptr_t;
  static constexpr Native kNone = -1;
  FileReader(Native native, std::uint64_t size) : m_native(native), m_size(size) {}
  Native m_native = kNone;
  std::uint64_t m_size = 0;
};

// "i/o error: <system message> (os error N)" for errno / GetLastError() codes.
std::string io_error_text(int code);

}  // namespace corvelle::archive
