#pragma once
// The launcher's own origin, from which the web view loads the embedded page.
// A custom scheme keeps the page off the network entirely: no port to collide
// with, nothing another local process can answer in the launcher's place.
#include <string>
#include <string_view>

namespace corvelle::shell {

inline constexpr std::string_view kLocalScheme = "corvelle";
inline constexpr std::string_view kLocalHost = "localhost";
inline constexpr std::string_view kLocalOrigin = "corvelle://localhost";

// True only for URLs whose scheme, host and port are exactly the local
// origin's: "corvelle://localhost/..." but not "corvelle://localhost.evil/",
// "corvelle://localhost:80/" or "http://localhost/".
bool is_local_origin_url(std::string_view url);

// The address of a configured window's page, e.g. "index.html" ->
// "corvelle://localhost/index.html".
std::string local_page_url(std::string_view page);

}  // namespace corvelle::shell
