#pragma once
// The version a release is signed as. The update document travels unsigned,
// so its `version` alone cannot tell a new release from an old, genuinely
// signed one offered under a higher number. The minisign trusted comment is
// covered by the global signature, so a version named there is the
// publisher's word, and the release is refused when it differs from the
// offered one.
//
// scripts/release writes the trusted comment as tab-separated fields,
// "timestamp:<seconds>\tfile:<name>\tversion:<version>", minisign's own
// layout with one field more. Releases signed before that named their version
// as "Corvelle Launcher <version> [<file>]", which is read too, so none of
// them can be offered as another version either. A trusted comment in
// neither form (a release signed by other tools) names no version and binds
// none.
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "common/semver.h"

namespace corvelle::updater {

inline constexpr const char* kSignedVersionPrefix = "The release is signed as version ";
inline constexpr const char* kOfferedVersionMiddle = ", not as the offered version ";

// The version text a trusted comment names, as written; nullopt when it
// names none.
std::optional<std::string> signed_version(std::string_view trusted_comment);

// Refuses, with "The release is signed as version <named>, not as the
// offered version <offered>", a release whose trusted comment names a
// version other than `offered` (SemVer text compared in canonical form,
// build metadata included). A comment that names no version passes.
Status check_signed_version(std::string_view trusted_comment, const SemVer& offered);

}  // namespace corvelle::updater
