#pragma once
// The launcher's own version as the shell reports it: MAJOR.MINOR.PATCH with
// optional "-pre.release" and "+build" parts.
#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"

namespace corvelle::shell {

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre_release;     // "" when absent
  std::string build_metadata;  // "" when absent
};

Result<SemanticVersion> parse_semantic_version(std::string_view text);

}  // namespace corvelle::shell
