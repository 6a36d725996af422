#include "shell/semantic_version.h"

#include "common/semver.h"

namespace corvelle::shell {
namespace {

std::string join_identifiers(const std::vector<std::string>& identifiers) {
  std::string text;
  for (const auto& identifier : identifiers) {
    if (!text.empty()) text += '.';
    text += identifier;
  }
  return text;
}

}  // namespace

// The shell reports its version in the flat form of its configuration; the
// grammar is the self-updater's, so the two can never disagree about what a
// version is.
Result<SemanticVersion> parse_semantic_version(std::string_view text) {
  auto parsed = TRY(parse_strict_semver(text));
  return SemanticVersion{parsed.major, parsed.minor, parsed.patch, join_identifiers(parsed.pre_release),
                         join_identifiers(parsed.build)};
}

}  // namespace corvelle::shell
