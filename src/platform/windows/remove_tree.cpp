// Removes a tree by handles. Every entry is opened with
// FILE_FLAG_OPEN_REPARSE_POINT, so a symbolic link or a junction is opened
// (and deleted) as itself and never entered; a folder is listed through its
// own handle, which is held without delete sharing while it is emptied, so
// the folder cannot be renamed and replaced by a link under the walk.
// Deletion goes through the handle too: POSIX semantics where the system has
// them (the name goes at once even if a scanner holds the file open), the
// classic delete-on-close otherwise. Read-only entries are cleared first.
#include "platform/remove_tree.h"

#include <windows.h>

#include <string>
#include <vector>

#include "platform/path_compare.h"
#include "platform/system_error.h"
#include "platform/windows/long_path.h"
#include "platform/windows/retry_while_busy.h"
#include "platform/windows/wide_text.h"

namespace corvelle::platform {
namespace {

constexpr DWORD kEntryAccess = DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | FILE_LIST_DIRECTORY;
constexpr DWORD kListingBufferBytes = 64 * 1024;

// Windows 10 1809 and later; declared here because the SDK headers show them
// only to builds that require that version, and older systems must still run.
constexpr auto kFileDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
constexpr DWORD kDispositionDelete = 0x1;
constexpr DWORD kDispositionPosixSemantics = 0x2;
constexpr DWORD kDispositionIgnoreReadOnly = 0x10;
struct DispositionInfoEx {
  DWORD flags;
};

class Handle {
 public:
  explicit Handle(HANDLE handle) : m_handle(handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (valid()) CloseHandle(m_handle);
  }
  bool valid() const { return m_handle != INVALID_HANDLE_VALUE && m_handle != nullptr; }
  HANDLE get() const { return m_handle; }

 private:
  HANDLE m_handle;
};

// Each step answers the system's error code: ERROR_SUCCESS, or why it
// stopped, so that the caller can tell a busy file from a real fault.
DWORD last_error() { return GetLastError(); }

DWORD list_folder(HANDLE folder, std::vector<std::wstring>& names) {
  std::vector<unsigned char> buffer(kListingBufferBytes);
  FILE_INFO_BY_HANDLE_CLASS request = FileIdBothDirectoryRestartInfo;
  for (;;) {
    if (!GetFileInformationByHandleEx(folder, request, buffer.data(), static_cast<DWORD>(buffer.size()))) {
      const DWORD error = last_error();
      return error == ERROR_NO_MORE_FILES ? ERROR_SUCCESS : error;
    }
    request = FileIdBothDirectoryInfo;
    std::size_t offset = 0;
    for (;;) {
      const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer.data() + offset);
      const std::wstring_view name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
      if (name != L"." && name != L"..") names.emplace_back(name);
      if (entry->NextEntryOffset == 0) break;
      offset += entry->NextEntryOffset;
    }
  }
}

DWORD clear_read_only(HANDLE entry, DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_READONLY) == 0) return ERROR_SUCCESS;
  FILE_BASIC_INFO basic{};  // zero times leave the times unchanged
  basic.FileAttributes = attributes & ~FILE_ATTRIBUTE_READONLY;
  if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  if (!SetFileInformationByHandle(entry, FileBasicInfo, &basic, sizeof basic)) return last_error();
  return ERROR_SUCCESS;
}

DWORD delete_by_handle(HANDLE entry, DWORD attributes) {
  DispositionInfoEx posix{kDispositionDelete | kDispositionPosixSemantics | kDispositionIgnoreReadOnly};
  if (SetFileInformationByHandle(entry, kFileDispositionInfoEx, &posix, sizeof posix)) return ERROR_SUCCESS;
  // Older systems and file systems without POSIX deletes: clear the
  // read-only attribute and mark the entry for deletion on close.
  if (const DWORD cleared = clear_read_only(entry, attributes); cleared != ERROR_SUCCESS) return cleared;
  FILE_DISPOSITION_INFO classic{};
  classic.DeleteFile = TRUE;
  if (!SetFileInformationByHandle(entry, FileDispositionInfo, &classic, sizeof classic)) return last_error();
  return ERROR_SUCCESS;
}

DWORD remove_entry(const std::wstring& path);

DWORD empty_folder(HANDLE folder, const std::wstring& path) {
  std::vector<std::wstring> names;
  if (const DWORD listed = list_folder(folder, names); listed != ERROR_SUCCESS) return listed;
  for (const std::wstring& name : names) {
    if (const DWORD removed = remove_entry(path + L"\\" + name); removed != ERROR_SUCCESS) return removed;
  }
  return ERROR_SUCCESS;
}

DWORD remove_entry(const std::wstring& path) {
  // No delete sharing: while we hold it, nobody renames the entry away.
  const Handle entry(CreateFileW(path.c_str(), kEntryAccess, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                                 nullptr));
  if (!entry.valid()) return last_error();
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(entry.get(), &info)) return last_error();
  const DWORD attributes = info.dwFileAttributes;
  const bool real_folder =
      (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
  if (real_folder) {
    if (const DWORD emptied = empty_folder(entry.get(), path); emptied != ERROR_SUCCESS) return emptied;
  }
  return delete_by_handle(entry.get(), attributes);
}

bool exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

Status remove_tree(const std::filesystem::path& target) {
  const PathComponents components = windows_rules::split_path(utf8_from_wide(target.native()));
  if (components.names.empty() || components.names.back() == "..") {
    return fail(system_error_text(ERROR_INVALID_PARAMETER));
  }
  const std::wstring path = extended_length_path(target);
  if (path.empty()) return fail(last_system_error_text());
  DWORD removed = remove_entry(path);
  // A scanner holding one file stops the removal there (or leaves its name
  // behind until it lets go, which keeps its folder from going); what was
  // removed stays removed, so trying again only has the rest to do.
  for (const auto pause : kBusyPauses) {
    if (removed == ERROR_SUCCESS) return {};
    if (!is_busy_error(removed) && removed != ERROR_DIR_NOT_EMPTY) break;
    std::this_thread::sleep_for(pause);
    if (!exists(path)) return {};  // the holder let go and the pending delete went through
    removed = remove_entry(path);
  }
  if (removed == ERROR_SUCCESS) return {};
  return fail(system_error_text(removed));
}

Status remove_tree_if_present(const std::filesystem::path& target) {
  if (!exists(long_form(target))) return {};
  return remove_tree(target);
}

}  // namespace corvelle::platform
