/*
 * Creates a file that must not exist yet, writes byte spans to it and reports failures as system
 * error text. The Windows handle is held as an int, with -1 for none: moving from an object or
 * calling close() sets it to -1, so the destructor closes only what is still open.
 */
#include "updater/file_output.h"

#include <windows.h>

#include "platform/system_error.h"

namespace corvelle::updater {
namespace {

HANDLE to_handle(int value) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(value)); }

}  // namespace

std::string file_error_text(const std::error_code& error) { return platform::system_error_text(error); }

// Permissions have no meaning here; the installer file is not marked.
Result<FileOutput> FileOutput::create(const std::filesystem::path& path, unsigned) {
  // CREATE_NEW fails when the path exists, and share mode 0 keeps others from opening the file
  // until it is closed.
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return fail(platform::last_system_error_text());
  return FileOutput(static_cast<int>(reinterpret_cast<intptr_t>(handle)));
}

FileOutput::FileOutput(FileOutput&& other) noexcept : m_handle(other.m_handle) { other.m_handle = -1; }

FileOutput::~FileOutput() {
  if (m_handle >= 0) CloseHandle(to_handle(m_handle));
}

Status FileOutput::write(std::span<const std::byte> bytes) {
  const auto* data = reinterpret_cast<const char*>(bytes.data());
  std::size_t left = bytes.size();
  while (left > 0) {
    // WriteFile takes a 32-bit count, so 2.5 GiB goes out as 1, 1 and 0.5 GiB.
    DWORD piece = left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left);
    DWORD written = 0;
    if (!WriteFile(to_handle(m_handle), data, piece, &written, nullptr)) return fail(platform::last_system_error_text());
    data += written;
    left -= written;
  }
  return {};
}

Status FileOutput::sync_and_close() {
  if (!FlushFileBuffers(to_handle(m_handle))) return fail(platform::last_system_error_text());
  return close();
}

Status FileOutput::close() {
  HANDLE handle = to_handle(m_handle);
  // Cleared before the result is known, so the destructor cannot close the handle again after a
  // failure.
  m_handle = -1;
  if (!CloseHandle(handle)) return fail(platform::last_system_error_text());
  return {};
}

Status write_whole_file(const std::filesystem::path& path, std::span<const std::byte> bytes) {
  auto out = TRY(FileOutput::create(path));
  // On failure the destructor closes the handle; the partly written file stays.
  if (auto written = out.write(bytes); !written) return written;
  return out.close();
}

}  // namespace corvelle::updater
