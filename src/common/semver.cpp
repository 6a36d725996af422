/*
 * Text is cut into a numeric core, pre-release identifiers and build identifiers, each checked by
 * its own helper, and the first failure goes straight up through TRY. Comparison works on the
 * parsed parts: the three numbers first, then the pre-release list, and for release order the
 * build list too. Both lists share one comparison, so identifiers rank alike wherever they stand.
 */
#include "common/semver.h"

#include <algorithm>
#include <charconv>

namespace corvelle {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool is_numeric(std::string_view id) { return !id.empty() && std::all_of(id.begin(), id.end(), is_digit); }

// Accepts digits only, so a sign or space is refused before conversion. "0" passes but "01" does
// not. `what` names the part in the error text.
Result<std::uint64_t> parse_number_part(std::string_view part, std::string_view what) {
  if (part.empty()) return fail("invalid semantic version: empty " + std::string(what) + " version number");
  if (!is_numeric(part))
    return fail("invalid semantic version: unexpected character in " + std::string(what) + " version number");
  if (part.size() > 1 && part.front() == '0')
    return fail("invalid semantic version: leading zero in " + std::string(what) + " version number");
  std::uint64_t value = 0;
  // With digits already assured, the conversion can fail only on overflow: 18446744073709551615 is
  // the largest part accepted.
  auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
  if (ec != std::errc() || end != part.data() + part.size())
    return fail("invalid semantic version: " + std::string(what) + " version number is too large");
  return value;
}

// Splits at dots and checks each piece, so "beta..1", a trailing dot and an empty text all fail on
// an empty identifier. The flag is set for pre-release, where "01" is refused; build metadata may
// keep it.
Result<std::vector<std::string>> parse_identifiers(std::string_view text, std::string_view what,
                                                   bool numeric_without_leading_zero) {
  std::vector<std::string> ids;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = text.find('.', start);
    std::string_view id =
        text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (id.empty()) return fail("invalid semantic version: empty " + std::string(what) + " identifier");
    if (!std::all_of(id.begin(), id.end(), is_identifier_char))
      return fail("invalid semantic version: unexpected character in " + std::string(what) + " identifier");
    if (numeric_without_leading_zero && is_numeric(id) && id.size() > 1 && id.front() == '0')
      return fail("invalid semantic version: leading zero in numeric " + std::string(what) + " identifier");
    ids.emplace_back(id);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return ids;
}

// Numeric identifiers may be longer than any integer type; compare them as
// digit strings instead.
std::strong_ordering compare_numeric_text(std::string_view a, std::string_view b) {
  // Stops before the last character, so "000" becomes "0" rather than an empty string.
  auto strip = [](std::string_view s) {
    std::size_t i = 0;
    while (i + 1 < s.size() && s[i] == '0') ++i;
    return s.substr(i);
  };
  a = strip(a);
  b = strip(b);
  // Without leading zeros the longer number is the larger, so "9" ranks below "10". At equal
  // length, character order is numeric order.
  if (a.size() != b.size()) return a.size() <=> b.size();
  return a.compare(b) <=> 0;
}

// Numbers compare by value, and a number ranks below an identifier holding any letter or hyphen.
// Other pairs compare by character code, so "Beta" ranks below "alpha".
std::strong_ordering compare_identifier(std::string_view a, std::string_view b) {
  bool a_num = is_numeric(a);
  bool b_num = is_numeric(b);
  if (a_num && b_num) return compare_numeric_text(a, b);
  if (a_num != b_num) return a_num ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

// The first differing identifier decides. When one list is a prefix of the other, the shorter
// ranks lower: "alpha" is below "alpha.1", and an empty list is below any other.
std::strong_ordering compare_identifier_lists(const std::vector<std::string>& a,
                                              const std::vector<std::string>& b) {
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    auto order = compare_identifier(a[i], b[i]);
    if (order != 0) return order;
  }
  return a.size() <=> b.size();
}

}  // namespace

std::string SemVer::to_string() const {
  std::string out = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  auto append = [&out](char lead, const std::vector<std::string>& ids) {
    for (std::size_t i = 0; i < ids.size(); ++i) {
      // The first identifier gets the lead character and later ones a dot; an empty list adds
      // nothing, not even the lead.
      out += i == 0 ? lead : '.';
      out += ids[i];
    }
  };
  append('-', pre_release);
  append('+', build);
  return out;
}

Result<SemVer> parse_semver(std::string_view text) {
  while (!text.empty() && text.front() == 'v') text.remove_prefix(1);
  return parse_strict_semver(text);
}

Result<SemVer> parse_strict_semver(std::string_view text) {
  if (text.empty()) return fail("invalid semantic version: empty string, expected a semantic version");

  SemVer version;
  // The plus is looked for first because build metadata may contain hyphens: in "1.0.0+a-b" the
  // hyphen must not start a pre-release. Then the first hyphen ends the core, so "1.0.0-a-b" has
  // the single pre-release identifier "a-b".
  std::size_t plus = text.find('+');
  std::string_view core_and_pre = text.substr(0, plus);
  if (plus != std::string_view::npos) {
    version.build = TRY(parse_identifiers(text.substr(plus + 1), "build metadata", false));
  }
  std::size_t dash = core_and_pre.find('-');
  std::string_view core = core_and_pre.substr(0, dash);
  if (dash != std::string_view::npos) {
    version.pre_release = TRY(parse_identifiers(core_and_pre.substr(dash + 1), "pre-release", true));
  }

  std::uint64_t* parts[] = {&version.major, &version.minor, &version.patch};
  const char* names[] = {"major", "minor", "patch"};
  std::size_t start = 0;
  for (int i = 0; i < 3; ++i) {
    std::size_t dot = core.find('.', start);
    bool last = i == 2;
    if (!last && dot == std::string_view::npos)
      return fail("invalid semantic version: unexpected end of input while parsing " +
                  std::string(names[i + 1]) + " version number");
    if (last && dot != std::string_view::npos)
      return fail("invalid semantic version: unexpected character '.' after patch version number");
    auto value =
        TRY(parse_number_part(core.substr(start, last ? std::string_view::npos : dot - start), names[i]));
    *parts[i] = value;
    start = dot + 1;
  }
  return version;
}

std::strong_ordering compare_precedence(const SemVer& a, const SemVer& b) {
  if (auto order = a.major <=> b.major; order != 0) return order;
  if (auto order = a.minor <=> b.minor; order != 0) return order;
  if (auto order = a.patch <=> b.patch; order != 0) return order;
  // A pre-release ranks below the plain release of the same numbers.
  if (a.pre_release.empty() != b.pre_release.empty())
    return a.pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  // Here both are pre-releases or neither is; two empty lists compare equal.
  return compare_identifier_lists(a.pre_release, b.pre_release);
}

// An empty build list ranks lowest through the list comparison itself. Numeric identifiers ignore
// leading zeros, so 1.0.0+01 and 1.0.0+1 tie although their texts differ.
std::strong_ordering compare_release_order(const SemVer& a, const SemVer& b) {
  if (auto order = compare_precedence(a, b); order != 0) return order;
  return compare_identifier_lists(a.build, b.build);
}

// A tie gives false, so the running version is not newer than itself.
bool is_newer_release(const SemVer& release, const SemVer& running) {
  return compare_release_order(release, running) == std::strong_ordering::greater;
}

}  // namespace corvelle
