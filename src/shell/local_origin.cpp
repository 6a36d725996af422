#include "shell/internal/local_origin.h"

namespace corvelle::shell {

bool is_local_origin_url(std::string_view url) {
  const std::string prefix = std::string(kLocalOrigin);
  if (url.substr(0, prefix.size()) != prefix) return false;
  const std::string_view rest = url.substr(prefix.size());
  // What follows the host must end the authority: a path, a query, a fragment or nothing.
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

std::string local_page_url(std::string_view page) {
  while (!page.empty() && page.front() == '/') page.remove_prefix(1);
  return std::string(kLocalOrigin) + "/" + std::string(page);
}

}  // namespace corvelle::shell
