#pragma once
// The page's files, embedded in the executable at build time from the
// front-end's build output, and the lookup that answers the web view's
// requests to the launcher's own origin.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace corvelle::shell {

struct AssetAnswer {
  std::string path;          // the table key that answered, e.g. "/index.html"
  std::string content_type;  // e.g. "text/html"
  std::string body;          // the file's bytes, decompressed
};

// `request_path` is the path of the request URL, without query or fragment.
// Every path answers: a path that names no file answers index.html.
AssetAnswer answer_asset_request(std::string_view request_path);

}  // namespace corvelle::shell
