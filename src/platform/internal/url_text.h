#pragma once
// URL text as a browser's address parser would take it, before the HTTP
// client sees it: catalogue files are written by hand, and a URL that works
// when pasted into a browser must work here too.
#include <string>
#include <string_view>

namespace corvelle::platform {

// For http and https URLs: leading and trailing C0 controls and spaces go,
// tabs and line breaks anywhere go, any run of slashes or backslashes after
// the scheme becomes "//", backslashes in the path become slashes, and the
// bytes that the standard percent-encodes in the path, query and fragment
// are percent-encoded. The host is left to the client, which refuses what no
// parser accepts there. Other schemes are only trimmed. A reference without a
// scheme (a redirect's relative Location) gets the same treatment from its
// authority or path on.
std::string standard_url_text(std::string_view text);

}  // namespace corvelle::platform
