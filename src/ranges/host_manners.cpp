/*
 * Keeps a process-wide table from scheme, host and port to the lowest range count reported,
 * guarded by one mutex. Reports lower an entry, lookups cap the wanted count by it, and forgetting
 * erases it.
 */
#include "ranges/internal/host_manners.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/http_url.h"

namespace corvelle::ranges {

namespace {

std::mutex g_mutex;
std::map<std::string, std::size_t> g_ranges_per_request;

// Redirects are not followed here: the host asked is the host remembered.
std::string host_key(const std::string& url) {
  const auto parsed = platform::parse_http_url(url);
  // A URL that does not parse becomes its own key, so it still gets a separate entry.
  if (!parsed) return url;
  return parsed->scheme + "://" + parsed->host + ":" + std::to_string(parsed->port);
}

}  // namespace

std::size_t ranges_per_request_for(const std::string& url, std::size_t wanted) {
  const std::string key = host_key(url);
  std::lock_guard lock(g_mutex);
  const auto known = g_ranges_per_request.find(key);
  if (known == g_ranges_per_request.end()) return std::max<std::size_t>(wanted, 1);
  // The outer maximum keeps the answer at 1 or more even when `wanted` is 0.
  return std::max<std::size_t>(std::min(wanted, known->second), 1);
}

void remember_ranges_per_request(const std::string& url, std::size_t count) {
  const std::string key = host_key(url);
  count = std::max<std::size_t>(count, 1);
  std::lock_guard lock(g_mutex);
  const auto [known, added] = g_ranges_per_request.emplace(key, count);
  // After a report of 5, a later 8 leaves 5 and a later 2 stores 2.
  if (!added) known->second = std::min(known->second, count);
}

void forget_host_manner(const std::string& url) {
  const std::string key = host_key(url);
  std::lock_guard lock(g_mutex);
  g_ranges_per_request.erase(key);
}

}  // namespace corvelle::ranges
