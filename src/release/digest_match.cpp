/*
 * Checks a published digest against a computed one, forgiving outer white space and upper case in
 * the published text only.
 */
#include <algorithm>
#include <cctype>

#include "release/internal/sha256.h"

namespace corvelle::release {

bool digest_matches(std::string published, const std::string& computed_hex) {
  auto not_space = [](unsigned char c) { return !std::isspace(c); };
  published.erase(published.begin(), std::find_if(published.begin(), published.end(), not_space));
  published.erase(std::find_if(published.rbegin(), published.rend(), not_space).base(), published.end());
  std::transform(published.begin(), published.end(), published.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // computed_hex is compared as it stands, so it must already be lower case.
  return published == computed_hex;
}

}  // namespace corvelle::release
