#include <mutex>

#include "library/internal/utf8.h"
#include "library/store.h"
#include "platform/file_io.h"
#include "platform/file_lock.h"
#include "platform/system_error.h"

namespace corvelle::library {

namespace {

constexpr const char* kInvalidUtf8 = "stream did not contain valid UTF-8";
constexpr const char* kLockFileName = ".installed.json.lock";

Status create_studio_folder(const std::filesystem::path& studio) {
  std::error_code error;
  std::filesystem::create_directories(studio, error);
  if (error) return fail(platform::system_error_text(error));
  return {};
}

}  // namespace

Result<Registry> load_registry() {
  auto studio = TRY(studio_folder());
  const auto file = studio / kRegistryFileName;

  // A file whose attributes cannot be read counts as no file at all.
  std::error_code error;
  const auto status = std::filesystem::status(file, error);
  if (error || !std::filesystem::exists(status)) return Registry{};

  auto bytes = TRY(platform::read_file_bytes(file));
  if (!is_valid_utf8(bytes)) return fail(kInvalidUtf8);
  return parse_registry_file(bytes);
}

Status save_registry(const Registry& registry) {
  auto studio = TRY(studio_folder());
  TRY(create_studio_folder(studio));
  return platform::replace_file_durably(studio / kRegistryFileName, format_registry_file(registry));
}

Status update_registry(const std::function<Status(Registry&)>& change) {
  // The mutex orders this process's threads; the file lock orders this
  // process against another one (corvelle-cli beside the launcher).
  static std::mutex in_process;
  std::lock_guard guard(in_process);

  auto studio = TRY(studio_folder());
  TRY(create_studio_folder(studio));
  auto lock = TRY(platform::FileLock::acquire_exclusive(studio / kLockFileName));

  // Every save of this process and of others runs under this lock, so any
  // temporary file left beside the registry now is one of a killed save.
  platform::remove_leftover_temporaries(studio / kRegistryFileName);

  auto registry = TRY(load_registry());
  TRY(change(registry));
  return save_registry(registry);
}

}  // namespace corvelle::library
