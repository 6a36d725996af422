#include "release/internal/free_space.h"

#include <mutex>

#include "common/saturating.h"
#include "platform/system_error.h"

namespace corvelle::release {

namespace {

// File-system metadata (folders, inodes, the registry) needs a little room
// beyond the files' own bytes.
constexpr std::uint64_t kMarginBytes = 16ull * 1024 * 1024;

std::mutex g_query_mutex;
FreeSpaceQuery g_query;

// Bytes available to this user on the file system holding `folder`.
Result<std::uint64_t> available_space(const std::filesystem::path& folder) {
  {
    std::lock_guard lock(g_query_mutex);
    if (g_query) return g_query(folder);
  }
  std::error_code error;
  const auto info = std::filesystem::space(folder, error);
  if (error) return fail(platform::system_error_text(error));
  return info.available;
}
}  // namespace

void set_free_space_query_for_testing(FreeSpaceQuery query) {
  std::lock_guard lock(g_query_mutex);
  g_query = std::move(query);
}

Status check_free_space(const std::filesystem::path& folder, std::uint64_t payload_bytes) {
  const auto available = available_space(folder);
  if (!available) return {};
  const std::uint64_t needed = saturating_add(payload_bytes, kMarginBytes);
  if (needed <= *available) return {};
  return fail(std::string(kNotEnoughSpacePrefix) + std::to_string(needed) + " bytes needed, " +
              std::to_string(*available) + " bytes available");
}

}  // namespace corvelle::release
