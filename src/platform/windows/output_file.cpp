#include "platform/output_file.h"

#include <windows.h>

#include <utility>

#include "platform/system_error.h"
#include "platform/windows/long_path.h"
#include "platform/windows/retry_while_busy.h"

namespace corvelle::platform {
namespace fs = std::filesystem;

namespace {

HANDLE to_handle(std::intptr_t value) { return reinterpret_cast<HANDLE>(value); }
std::intptr_t from_handle(HANDLE handle) { return reinterpret_cast<std::intptr_t>(handle); }
constexpr std::intptr_t kNoHandle = -1;  // INVALID_HANDLE_VALUE

}  // namespace

// Unix permission bits have no counterpart here. Readers may look at the
// file meanwhile (a scanner), and it may be deleted while open.
Result<OutputFile> OutputFile::create(const fs::path& path, std::optional<std::uint32_t>) {
  const std::wstring wide = long_form(path);
  HANDLE handle = INVALID_HANDLE_VALUE;
  retry_while_busy([&] {
    handle = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                         CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    return handle != INVALID_HANDLE_VALUE;
  });
  if (handle == INVALID_HANDLE_VALUE) return fail(last_system_error_text());
  return OutputFile(from_handle(handle));
}

// The installer a release carries needs no execute bit to run.
Result<OutputFile> OutputFile::create_new(const fs::path& path, std::uint32_t) {
  HANDLE handle = CreateFileW(long_form(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return fail(last_system_error_text());
  return OutputFile(from_handle(handle));
}

Result<OutputFile> OutputFile::open_to_append(const fs::path& path) {
  // Append-only access puts every write at the end; writers are shared so
  // that a download starting over can shorten the file while it is open.
  const std::wstring wide = long_form(path);
  HANDLE handle = INVALID_HANDLE_VALUE;
  retry_while_busy([&] {
    handle = CreateFileW(wide.c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
    return handle != INVALID_HANDLE_VALUE;
  });
  if (handle == INVALID_HANDLE_VALUE) return fail(last_system_error_text());
  return OutputFile(from_handle(handle));
}

OutputFile::OutputFile(OutputFile&& other) noexcept : m_handle(std::exchange(other.m_handle, kNoHandle)) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    if (m_handle != kNoHandle) CloseHandle(to_handle(m_handle));
    m_handle = std::exchange(other.m_handle, kNoHandle);
  }
  return *this;
}

OutputFile::~OutputFile() {
  if (m_handle != kNoHandle) CloseHandle(to_handle(m_handle));
}

void OutputFile::reserve(std::uint64_t size) {
  if (size == 0) return;
  FILE_ALLOCATION_INFO allocation{};
  allocation.AllocationSize.QuadPart = static_cast<LONGLONG>(size);
  // A hint: where the file system cannot reserve, the writes still succeed.
  SetFileInformationByHandle(to_handle(m_handle), FileAllocationInfo, &allocation, sizeof allocation);
}

Status OutputFile::write(std::span<const std::byte> data) {
  const auto* bytes = reinterpret_cast<const char*>(data.data());
  std::size_t left = data.size();
  while (left > 0) {
    const DWORD piece = left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left);
    DWORD written = 0;
    if (!WriteFile(to_handle(m_handle), bytes, piece, &written, nullptr))
      return fail(last_system_error_text());
    bytes += written;
    left -= written;
  }
  return {};
}

Status OutputFile::sync_and_close() {
  if (!FlushFileBuffers(to_handle(m_handle))) return fail(last_system_error_text());
  return close();
}

Status OutputFile::close() {
  const std::intptr_t handle = std::exchange(m_handle, kNoHandle);
  if (handle != kNoHandle && !CloseHandle(to_handle(handle))) return fail(last_system_error_text());
  return {};
}

Status write_new_file(const fs::path& path, std::span<const std::byte> bytes) {
  auto out = TRY(OutputFile::create_new(path));
  TRY(out.write(bytes));
  return out.close();
}

// Folders carry no Unix permission bits here.
Status create_folder(const fs::path& folder, std::optional<std::uint32_t>) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return fail(system_error_text(error));
  return {};
}

}  // namespace corvelle::platform
