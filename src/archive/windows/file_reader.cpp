/*
 * Opens an archive read-only through Win32 and serves reads at explicit offsets, owning the handle
 * until destruction or a move. Each failure is turned into text from the code GetLastError gives,
 * except end of file, which is reported as truncated archive data. Large reads are split into
 * pieces, and read_exact succeeds only once the whole span is filled.
 */
#include "archive/file_reader.h"

#include <windows.h>

#include <algorithm>
#include <utility>

#include "archive/zip_errors.h"
#include "platform/system_error.h"

namespace corvelle::archive {
namespace {

HANDLE as_handle(std::intptr_t native) { return reinterpret_cast<HANDLE>(native); }

}  // namespace

std::string io_error_text(int code) {
  return std::string(kIoErrorPrefix) +
         platform::system_error_text(std::error_code(code, std::system_category()));
}

Result<FileReader> FileReader::open(const std::filesystem::path& file) {
  // Delete sharing lets the installer remove the downloaded archive while
  // readers on other threads still hold it open.
  HANDLE handle =
      CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return fail(io_error_text(static_cast<int>(GetLastError())));
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(handle, &size)) {
    // Saved first, because CloseHandle may replace the thread's last error.
    const DWORD code = GetLastError();
    CloseHandle(handle);
    return fail(io_error_text(static_cast<int>(code)));
  }
  return FileReader(reinterpret_cast<std::intptr_t>(handle), static_cast<std::uint64_t>(size.QuadPart));
}

FileReader::FileReader(FileReader&& other) noexcept
    : m_native(std::exchange(other.m_native, kNone)), m_size(other.m_size) {}

// Closes the handle held so far before taking the other's; the self-check keeps an object from
// closing the handle it is about to keep.
FileReader& FileReader::operator=(FileReader&& other) noexcept {
  if (this != &other) {
    if (m_native != kNone) CloseHandle(as_handle(m_native));
    m_native = std::exchange(other.m_native, kNone);
    m_size = other.m_size;
  }
  return *this;
}

FileReader::~FileReader() {
  if (m_native != kNone) CloseHandle(as_handle(m_native));
}

// ReadFile with an OVERLAPPED offset on a synchronous handle reads at that
// offset without moving a shared file pointer that other readers rely on.
Status FileReader::read_exact(std::uint64_t offset, std::span<std::byte> out) const {
  std::size_t done = 0;
  while (done < out.size()) {
    const std::uint64_t at = offset + done;
    OVERLAPPED position{};
    // The 64-bit offset travels in two halves: 0x180000000 becomes Offset 0x80000000 and
    // OffsetHigh 1.
    position.Offset = static_cast<DWORD>(at & 0xFFFFFFFF);
    position.OffsetHigh = static_cast<DWORD>(at >> 32);
    // ReadFile counts in 32 bits, so one call asks for at most 1 GiB; a 3 GiB span takes at least
    // three passes.
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(out.size() - done, 1u << 30));
    DWORD got = 0;
    if (!ReadFile(as_handle(m_native), out.data() + done, want, &got, &position)) {
      const DWORD code = GetLastError();
      // With an OVERLAPPED offset, a synchronous read starting at or past the end fails with this
      // code instead of returning zero bytes.
      if (code == ERROR_HANDLE_EOF) return fail(kTruncatedData);
      return fail(io_error_text(static_cast<int>(code)));
    }
    if (got == 0) return fail(kTruncatedData);
    done += got;
  }
  return {};
}

// The access hint is left out here; it bears on speed only, so reads give the same bytes.
void FileReader::advise_sequential(std::uint64_t, std::uint64_t) const {}

}  // namespace corvelle::archive
