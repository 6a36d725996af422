#pragma once
// What each host has shown it does with a request for several ranges,
// remembered for the rest of the process so that later fetches from it ask
// the way it answers at once: object stores that answer only one range (or
// the whole file) get single ranges, servers that cap the count of ranges
// per request get no more than they serve.
#include <cstddef>
#include <string>

namespace corvelle::ranges {

// The most ranges to ask for in one request of `url`'s host (scheme, host and
// port): `wanted` until the host showed fewer, 1 once it serves only one.
std::size_t ranges_per_request_for(const std::string& url, std::size_t wanted);

// The host served no more than `count` ranges in one request; only ever lowers.
void remember_ranges_per_request(const std::string& url, std::size_t count);

// Forgets what `url`'s host showed, for another server that now answers at
// the same address (a test server on a port the system hands out again).
void forget_host_manner(const std::string& url);

}  // namespace corvelle::ranges
