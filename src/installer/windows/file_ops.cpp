// The installer's file operations on Windows.
//
// Swapping two folders. Windows has no atomic exchange of two folders, so
// exchange_paths(first, second) runs the rename protocol described in
// installer/exchange_recovery.h:
//   journal  "<first>.exchange-journal", naming `second`, written with
//            write-through and flushed before anything moves;
//   aside    "<first>.exchange-aside", a sibling of `first`, so the caller
//            that owns the folder around `first` removes the old content
//            with it once the exchange is done.
// Renames never replace anything, so no step can destroy content. NTFS
// replays its metadata log in order after a power loss, so the disk always
// shows the state after some prefix of the steps; settle_interrupted_exchange
// reads which of the three paths exist, finishes the exchange (or undoes it
// where it cannot be finished, see moves_to_settle_exchange) and drops the
// journal. It must run before anything looks at either path after a crash.
// Once step 2 has put the new content in place, the exchange counts as done
// for the caller even if the old content could not be moved on: settling
// later brings it to `first`.
//
// Busy files. Virus scanners, indexers and thumbnailers open new files for a
// moment, which makes a rename of their folder or a truncation fail with a
// sharing violation or "access denied". Those operations are tried again
// with a short, growing pause before the error is reported.
#include "installer/file_ops.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "installer/exchange_recovery.h"
#include "platform/file_io.h"
#include "platform/remove_tree.h"
#include "platform/system_error.h"
#include "platform/utf8_path.h"
#include "platform/windows/long_path.h"
#include "platform/windows/retry_while_busy.h"
#include "platform/windows/wide_text.h"

namespace corvelle::installer {
namespace fs = std::filesystem;

namespace {

using platform::kBusyPauses;
using platform::retry_while_busy;

constexpr const wchar_t* kJournalSuffix = L".exchange-journal";
constexpr const wchar_t* kAsideSuffix = L".exchange-aside";
constexpr const char* kJournalHeader = "corvelle exchange 1\n";

HANDLE to_handle(int value) { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(value)); }
// Kernel handles fit in 32 bits on 64-bit Windows, which keeps them
// exchangeable with 32-bit processes.
int from_handle(HANDLE handle) { return static_cast<int>(reinterpret_cast<std::intptr_t>(handle)); }

std::wstring long_form(const fs::path& path) {
  std::wstring text = platform::extended_length_path(path);
  return text.empty() ? path.native() : text;
}

bool path_exists(const fs::path& path) {
  return GetFileAttributesW(long_form(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

Status rename_without_replacing(const fs::path& from, const fs::path& to) {
  const std::wstring source = long_form(from);
  const std::wstring target = long_form(to);
  if (!retry_while_busy([&] { return MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH) != 0; })) {
    return fail(platform::last_system_error_text());
  }
  return {};
}

fs::path with_suffix(const fs::path& path, const wchar_t* suffix) {
  fs::path named = path;
  named += suffix;
  return named;
}

Status write_journal(const fs::path& journal, const fs::path& second) {
  const std::u8string second_text = second.u8string();
  const std::string text = kJournalHeader + std::string(second_text.begin(), second_text.end()) + "\n";
  HANDLE file = CreateFileW(long_form(journal).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr);
  if (file == INVALID_HANDLE_VALUE) return fail(platform::last_system_error_text());
  DWORD written = 0;
  const bool whole = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                     written == text.size() && FlushFileBuffers(file);
  const std::string error = whole ? std::string() : platform::last_system_error_text();
  CloseHandle(file);
  if (!whole) {
    DeleteFileW(long_form(journal).c_str());
    return fail(error);
  }
  return {};
}

// The `second` a journal names; nothing when it is not one of ours (or was
// cut short before its flush, in which case nothing has moved yet).
std::optional<fs::path> read_journal(const fs::path& journal) {
  const auto bytes = platform::read_file_bytes(journal);
  if (!bytes || !bytes->starts_with(kJournalHeader) || !bytes->ends_with("\n")) return std::nullopt;
  const std::string second = bytes->substr(std::string_view(kJournalHeader).size(),
                                           bytes->size() - std::string_view(kJournalHeader).size() - 1);
  if (second.empty()) return std::nullopt;
  return fs::path(std::u8string(second.begin(), second.end()));
}

Status remove_journal(const fs::path& journal) {
  const std::wstring path = long_form(journal);
  if (!DeleteFileW(path.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) {
    return fail(platform::last_system_error_text());
  }
  return {};
}

}  // namespace

Result<OutputFile> OutputFile::create(const fs::path& path, std::optional<std::uint32_t>) {
  // Unix permission bits have no counterpart here. Readers may look at the
  // file meanwhile (a scanner), and it may be deleted while open.
  const std::wstring wide = long_form(path);
  HANDLE handle = INVALID_HANDLE_VALUE;
  retry_while_busy([&] {
    handle = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
    return handle != INVALID_HANDLE_VALUE;
  });
  if (handle == INVALID_HANDLE_VALUE) return fail(platform::last_system_error_text());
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
  if (handle == INVALID_HANDLE_VALUE) return fail(platform::last_system_error_text());
  return OutputFile(from_handle(handle));
}

OutputFile::OutputFile(OutputFile&& other) noexcept : m_handle(std::exchange(other.m_handle, -1)) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    if (m_handle != -1) CloseHandle(to_handle(m_handle));
    m_handle = std::exchange(other.m_handle, -1);
  }
  return *this;
}

OutputFile::~OutputFile() {
  if (m_handle != -1) CloseHandle(to_handle(m_handle));
}

void OutputFile::reserve(std::uint64_t size) {
  if (size == 0) return;
  FILE_ALLOCATION_INFO allocation{};
  allocation.AllocationSize.QuadPart = static_cast<LONGLONG>(size);
  SetFileInformationByHandle(to_handle(m_handle), FileAllocationInfo, &allocation, sizeof allocation);
}

Status OutputFile::write(std::span<const std::byte> data) {
  const auto* bytes = reinterpret_cast<const char*>(data.data());
  std::size_t left = data.size();
  while (left > 0) {
    const DWORD piece = left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left);
    DWORD written = 0;
    if (!WriteFile(to_handle(m_handle), bytes, piece, &written, nullptr)) {
      return fail(platform::last_system_error_text());
    }
    bytes += written;
    left -= written;
  }
  return {};
}

Status OutputFile::close() {
  const int handle = std::exchange(m_handle, -1);
  if (handle != -1 && !CloseHandle(to_handle(handle))) return fail(platform::last_system_error_text());
  return {};
}

Status create_folder(const fs::path& folder, std::optional<std::uint32_t>) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return fail(platform::system_error_text(error));
  return {};
}

Status settle_interrupted_exchange(const fs::path& first) {
  const fs::path journal = with_suffix(first, kJournalSuffix);
  if (!path_exists(journal)) return {};
  const std::optional<fs::path> second = read_journal(journal);
  if (second) {
    const fs::path aside = with_suffix(first, kAsideSuffix);
    const ExchangeState state{path_exists(first), path_exists(*second), path_exists(aside)};
    const auto path_of = [&](ExchangePath which) -> const fs::path& {
      switch (which) {
        case ExchangePath::First: return first;
        case ExchangePath::Second: return *second;
        case ExchangePath::Aside: break;
      }
      return aside;
    };
    for (const ExchangeMove& move : moves_to_settle_exchange(state)) {
      if (auto moved = rename_without_replacing(path_of(move.from), path_of(move.to)); !moved) return moved;
    }
  }
  return remove_journal(journal);
}

Result<bool> exchange_paths(const fs::path& first, const fs::path& second) {
  TRY(settle_interrupted_exchange(first));
  const fs::path journal = with_suffix(first, kJournalSuffix);
  const fs::path aside = with_suffix(first, kAsideSuffix);
  TRY(write_journal(journal, second));
  if (auto step1 = rename_without_replacing(second, aside); !step1) {
    remove_journal(journal);
    return fail(step1.error());
  }
  if (auto step2 = rename_without_replacing(first, second); !step2) {
    if (rename_without_replacing(aside, second)) remove_journal(journal);
    return fail(step2.error());
  }
  // The new content is in place; an old one that cannot move on yet stays
  // aside under the journal, for settling to finish.
  if (!rename_without_replacing(aside, first)) return true;
  remove_journal(journal);
  return true;
}

std::optional<std::string> folder_identity(const fs::path& folder) {
  HANDLE handle = CreateFileW(long_form(folder).c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool read = GetFileInformationByHandle(handle, &info);
  CloseHandle(handle);
  if (!read) return std::nullopt;
  return std::to_string(info.dwVolumeSerialNumber) + ":" + std::to_string(info.nFileIndexHigh) + ":" +
         std::to_string(info.nFileIndexLow);
}

// Windows starts any file whose name says it is a program.
Status ensure_executable_inside(const fs::path&, std::string_view) { return {}; }

bool is_plain_file_inside(const fs::path& root, std::string_view relative) {
  std::vector<std::string_view> components;
  for (std::size_t start = 0; start <= relative.size();) {
    const std::size_t end = std::min(relative.find('/', start), relative.size());
    const std::string_view component = relative.substr(start, end - start);
    start = end + 1;
    if (component == "..") return false;
    if (!component.empty() && component != ".") components.push_back(component);
  }
  if (components.empty()) return false;
  const auto plain = [](DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
  };
  fs::path path = root;
  DWORD attributes = GetFileAttributesW(long_form(path).c_str());
  for (const std::string_view component : components) {
    if (!plain(attributes) || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return false;
    path /= platform::path_from_utf8(component);
    attributes = GetFileAttributesW(long_form(path).c_str());
  }
  return plain(attributes) && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

Status remove_tree(const fs::path& path) {
  if (!path_exists(path)) return {};
  Status removed = platform::remove_tree(path);
  // A scanner holding one file stops the removal there (or leaves its name
  // behind until it lets go); what was removed stays removed, so trying
  // again only has the rest to do.
  const std::string busy_texts[] = {platform::system_error_text(ERROR_SHARING_VIOLATION),
                                    platform::system_error_text(ERROR_ACCESS_DENIED),
                                    platform::system_error_text(ERROR_DIR_NOT_EMPTY)};
  for (const auto pause : kBusyPauses) {
    if (removed || !path_exists(path)) return {};
    if (std::find(std::begin(busy_texts), std::end(busy_texts), removed.error()) == std::end(busy_texts)) break;
    std::this_thread::sleep_for(pause);
    removed = platform::remove_tree(path);
  }
  return removed;
}

}  // namespace corvelle::installer
