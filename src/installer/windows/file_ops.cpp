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
#include "installer/internal/file_ops.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "installer/internal/exchange_recovery.h"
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
using platform::long_form;
using platform::retry_while_busy;

constexpr const wchar_t* kJournalSuffix = L".exchange-journal";
constexpr const wchar_t* kAsideSuffix = L".exchange-aside";
constexpr const char* kJournalHeader = "corvelle exchange 1\n";

bool path_exists(const fs::path& path) {
  return GetFileAttributesW(long_form(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

Status rename_without_replacing(const fs::path& from, const fs::path& to) {
  const std::wstring source = long_form(from);
  const std::wstring target = long_form(to);
  if (!retry_while_busy(
          [&] { return MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH) != 0; })) {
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

Status settle_interrupted_exchange(const fs::path& first) {
  const fs::path journal = with_suffix(first, kJournalSuffix);
  if (!path_exists(journal)) return {};
  const std::optional<fs::path> second = read_journal(journal);
  if (second) {
    const fs::path aside = with_suffix(first, kAsideSuffix);
    const ExchangeState state{path_exists(first), path_exists(*second), path_exists(aside)};
    const auto path_of = [&](ExchangePath which) -> const fs::path& {
      switch (which) {
        case ExchangePath::First:
          return first;
        case ExchangePath::Second:
          return *second;
        case ExchangePath::Aside:
          break;
      }
      return aside;
    };
    for (const ExchangeMove& move : moves_to_settle_exchange(state)) {
      TRY(rename_without_replacing(path_of(move.from), path_of(move.to)));
    }
  }
  return remove_journal(journal);
}

Result<bool> exchange_paths(const fs::path& first, const fs::path& second) {
  TRY(settle_interrupted_exchange(first));
  const fs::path journal = with_suffix(first, kJournalSuffix);
  const fs::path aside = with_suffix(first, kAsideSuffix);
  TRY(write_journal(journal, second));
  // A journal that cannot be removed below names an exchange that settling
  // finds finished or never begun, and it drops the journal then.
  if (auto step1 = rename_without_replacing(second, aside); !step1) {
    (void)remove_journal(journal);
    return fail(step1.error());
  }
  if (auto step2 = rename_without_replacing(first, second); !step2) {
    if (rename_without_replacing(aside, second)) (void)remove_journal(journal);
    return fail(step2.error());
  }
  // The new content is in place; an old one that cannot move on yet stays
  // aside under the journal, for settling to finish.
  if (!rename_without_replacing(aside, first)) return true;
  (void)remove_journal(journal);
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

}  // namespace corvelle::installer
