#pragma once
// Room left on the disk that holds the games root. Tests replace the query,
// since filling a real disk is not something a test may do.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "common/result.h"

namespace corvelle::release {

inline constexpr const char* kNotEnoughSpacePrefix = "Not enough disk space: ";

using FreeSpaceQuery = std::function<Result<std::uint64_t>(const std::filesystem::path&)>;

// An empty query restores the real one.
void set_free_space_query_for_testing(FreeSpaceQuery query);

// Fails with "Not enough disk space: N bytes needed, M bytes available" when
// `payload_bytes` plus a safety margin does not fit. A failed query lets the
// install go on: a full disk still shows up as a write error.
Status check_free_space(const std::filesystem::path& folder, std::uint64_t payload_bytes);

}  // namespace corvelle::release
