/*
 * Swaps an executable in one step: the bytes must be ELF, are written and synced to a temporary
 * file in the target's folder, and are renamed over the target; then the folder is synced. A
 * failure up to the rename leaves the target as it was. A failed folder sync is reported although
 * the new file is already in place.
 */
#include "updater/self_replace.h"

#include <fcntl.h>
#include <unistd.h>

#include <random>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/output_file.h"
#include "platform/system_error.h"
#include "updater/internal/release_format.h"
#include "updater/internal/windows_installer.h"

namespace corvelle::updater {
namespace fs = std::filesystem;
namespace {

Status sync_folder(const fs::path& folder) {
  // The rename changes the folder, not the file, so the folder needs its own fsync to make the new
  // name last through a power loss.
  int handle = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (handle < 0) return fail(platform::last_system_error_text());
  int rc = ::fsync(handle);
  std::string text = rc != 0 ? platform::last_system_error_text() : std::string();
  ::close(handle);
  if (rc != 0) return fail(text);
  return {};
}

fs::path temporary_name_beside(const fs::path& target) {
  std::random_device device;
  // rename cannot cross file systems, hence the same folder. A target named app gives a name like
  // .app.update-4711.
  return target.parent_path() /
         ("." + target.filename().string() + ".update-" + std::to_string(device() % 1000000));
}

Status write_and_rename(const fs::path& temporary, const fs::path& target,
                        std::span<const std::byte> release) {
  auto out = TRY(platform::OutputFile::create_new(temporary, 0755));
  TRY(out.write(release));
  // The data must be on disk before the rename, or a crash could leave the target's name on an
  // incomplete file.
  TRY(out.sync_and_close());
  if (::rename(temporary.c_str(), target.c_str()) != 0) return fail(platform::last_system_error_text());
  return {};
}

}  // namespace

Result<fs::path> running_executable_path() {
  std::error_code ec;
  fs::path path = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return fail(platform::system_error_text(ec));
  // Once replaced, the running image is unlinked and the kernel appends this
  // marker; the launcher's path is still the name without it.
  constexpr std::string_view kDeleted = " (deleted)";
  std::string text = path.string();
  if (text.ends_with(kDeleted)) text.resize(text.size() - kDeleted.size());
  return fs::path(text);
}

Status replace_executable(const fs::path& target, std::span<const std::byte> release) {
  if (detect_release_format(release) != ReleaseFormat::Elf) return fail(kInvalidBinaryFormat);
  fs::path temporary = temporary_name_beside(target);
  if (auto replaced = write_and_rename(temporary, target, release); !replaced) {
    std::error_code ec;
    // A separate error code, so that a failed removal does not hide the first error.
    fs::remove(temporary, ec);
    return replaced;
  }
  return sync_folder(target.parent_path());
}

}  // namespace corvelle::updater
