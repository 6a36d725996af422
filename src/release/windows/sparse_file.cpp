/*
 * Owns one file handle that writes byte spans at given offsets, so a large file can be filled in
 * any order with its gaps left as holes. create() makes the file at its full length and
 * open_existing() reopens it without truncating; both ask for the sparse flag before any data is
 * written. Ownership moves with the object, m_native holding kNone once it is gone, and either
 * close() or the destructor releases it.
 */
#include "release/internal/sparse_file.h"

#include <windows.h>
#include <winioctl.h>

#include <utility>

#include "platform/system_error.h"

namespace corvelle::release {

namespace {

HANDLE handle_of(std::intptr_t native) { return reinterpret_cast<HANDLE>(native); }

}  // namespace

Result<SparseFile> SparseFile::create(const std::filesystem::path& path, std::uint64_t size) {
  // Writing is not shared, so open_existing() on the same path fails while this handle is open.
  const HANDLE handle =
      ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return fail(platform::last_system_error_text());
  // Wrapped at once, so that the failure return below closes the handle.
  SparseFile file(reinterpret_cast<std::intptr_t>(handle));
  // Without the sparse flag NTFS would write zeros over every byte before
  // the last one written: the whole archive's length, for a few entries.
  // A file system without sparse files (FAT) still works, only slower.
  DWORD returned = 0;
  ::DeviceIoControl(handle, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
  LARGE_INTEGER end;
  end.QuadPart = static_cast<LONGLONG>(size);
  if (!::SetFilePointerEx(handle, end, nullptr, FILE_BEGIN) || !::SetEndOfFile(handle))
    return fail(platform::last_system_error_text());
  return file;
}

Result<SparseFile> SparseFile::open_existing(const std::filesystem::path& path) {
  // OPEN_ALWAYS keeps the content already there and makes an empty file where none exists.
  const HANDLE handle =
      ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return fail(platform::last_system_error_text());
  // Spans land ahead of the holes before them; see create().
  DWORD returned = 0;
  ::DeviceIoControl(handle, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
  return SparseFile(reinterpret_cast<std::intptr_t>(handle));
}

SparseFile::SparseFile(SparseFile&& other) noexcept : m_native(std::exchange(other.m_native, kNone)) {}

SparseFile& SparseFile::operator=(SparseFile&& other) noexcept {
  if (this != &other) {
    if (m_native != kNone) ::CloseHandle(handle_of(m_native));
    m_native = std::exchange(other.m_native, kNone);
  }
  return *this;
}

SparseFile::~SparseFile() {
  if (m_native != kNone) ::CloseHandle(handle_of(m_native));
}

Status SparseFile::write_at(std::uint64_t offset, std::span<const std::byte> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // The handle was not opened as overlapped, so WriteFile still waits; the structure only
    // carries the offset in two halves: 5 GiB gives Offset 0x40000000 and OffsetHigh 1.
    OVERLAPPED at{};
    const std::uint64_t position = offset + done;
    at.Offset = static_cast<DWORD>(position);
    at.OffsetHigh = static_cast<DWORD>(position >> 32);
    const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
    DWORD wrote = 0;
    if (!::WriteFile(handle_of(m_native), bytes.data() + done, piece, &wrote, &at))
      return fail(platform::last_system_error_text());
    done += wrote;
  }
  return {};
}

Status SparseFile::close() {
  // Cleared first, so the destructor cannot close the handle again even when CloseHandle fails; a
  // second close() does nothing and succeeds.
  const std::intptr_t native = std::exchange(m_native, kNone);
  if (native != kNone && !::CloseHandle(handle_of(native))) return fail(platform::last_system_error_text());
  return {};
}

}  // namespace corvelle::release
