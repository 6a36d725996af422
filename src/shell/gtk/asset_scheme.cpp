#include "shell/gtk/asset_scheme.h"

#include <string>

#include "shell/assets.h"
#include "shell/gtk/glib_ptr.h"
#include "shell/internal/local_origin.h"

namespace corvelle::shell {
namespace {

void answer_request(WebKitURISchemeRequest* request, gpointer /*unused*/) {
  const GUriPtr uri(g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_ENCODED, nullptr));
  const char* host = uri != nullptr ? g_uri_get_host(uri.get()) : nullptr;
  const bool ours =
      host != nullptr && std::string_view(host) == kLocalHost && g_uri_get_port(uri.get()) == -1;
  if (!ours) {
    const GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such host"));
    webkit_uri_scheme_request_finish_error(request, error.get());
    return;
  }

  // The lookup percent-decodes the path itself, so it gets the path as sent.
  AssetAnswer answer = answer_asset_request(webkit_uri_scheme_request_get_path(request));
  auto* body = new std::string(std::move(answer.body));
  const GBytesPtr bytes(g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer data) { delete static_cast<std::string*>(data); }, body));
  const gint64 size = static_cast<gint64>(g_bytes_get_size(bytes.get()));
  const GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
  const GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), size));
  webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
  webkit_uri_scheme_response_set_content_type(response.get(), answer.content_type.c_str());
  // As an HTTP server would send them, so the page's own fetches of its files
  // see the same headers as on a web origin. No policy header is added.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", answer.content_type.c_str());
  soup_message_headers_set_content_length(headers, static_cast<goffset>(size));
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context) {
  const std::string scheme(kLocalScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), answer_request, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace corvelle::shell
