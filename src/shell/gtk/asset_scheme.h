#pragma once
// Serves the embedded page files to the web view under the local origin.
#include <webkit2/webkit2.h>

namespace corvelle::shell {

// Registers the local scheme on `context` and declares it CORS-enabled so the
// page's module script and its fetches behave as on a web origin. It is not
// declared secure: the page reads the catalogue over plain HTTP, which a
// secure origin would block as mixed content.
void register_asset_scheme(WebKitWebContext* context);

}  // namespace corvelle::shell
