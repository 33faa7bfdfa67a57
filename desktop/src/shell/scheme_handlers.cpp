/*
 * Answers the web view's requests for the app scheme and the asset scheme. Each handler first
 * checks the request's host, then finds its bytes, either in the embedded asset table or in a file
 * opened under the avatar folder, and sends them through respond(), which sets the status and
 * headers. Refusals take the same path with an empty text body. Both handlers reach the one
 * SchemeSettings through the bare pointer given at registration, so it must stay in place as long
 * as requests can arrive.
 */
#include "shell/scheme_handlers.h"

#include <gio/gunixinputstream.h>
#include <libsoup/soup.h>
#include <sys/stat.h>

#include <cstring>
#include <string_view>

#include "shell/app_origin.h"
#include "shell/confined_file.h"
#include "shell/embedded_assets.h"
#include "shell/mime_type.h"

namespace orvik::shell {

namespace {

// A null `csp` leaves the policy header out, as the asset scheme does. The response takes its own
// reference to `body`, so the caller still has to release its own.
void respond(WebKitURISchemeRequest* request, GInputStream* body, gint64 length, int status, std::string_view mime,
             const std::string* csp) {
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(body, length);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  std::string content_type(mime);
  webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
  // The header set replaces the response's headers, the content type included.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", content_type.c_str());
  if (csp != nullptr) soup_message_headers_append(headers, "Content-Security-Policy", csp->c_str());
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", kAppOrigin);
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

// WebKit may read the stream after this function has returned, so the bytes move into a heap
// string that GBytes deletes with its last reference.
void respond_bytes(WebKitURISchemeRequest* request, std::string bytes, int status, std::string_view mime,
                   const std::string* csp) {
  // Taken before the move below, which leaves `bytes` without its content.
  auto length = static_cast<gint64>(bytes.size());
  auto* owned = new std::string(std::move(bytes));
  GBytes* data = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  GInputStream* body = g_memory_input_stream_new_from_bytes(data);
  g_bytes_unref(data);
  respond(request, body, length, status, mime, csp);
  g_object_unref(body);
}

void respond_status(WebKitURISchemeRequest* request, int status, const std::string* csp) {
  respond_bytes(request, "", status, "text/plain", csp);
}

// The match is exact, and a port of -1 is GLib's sign for none given, so the right host with an
// explicit port is refused too.
bool on_origin_host(WebKitURISchemeRequest* request) {
  GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_ENCODED, nullptr);
  if (uri == nullptr) return false;
  const char* host = g_uri_get_host(uri);
  bool ok = host != nullptr && std::strcmp(host, kOriginHost) == 0 && g_uri_get_port(uri) == -1;
  g_uri_unref(uri);
  return ok;
}

void serve_app(WebKitURISchemeRequest* request, gpointer data) {
  const auto& settings = *static_cast<const SchemeSettings*>(data);
  const std::string* csp = &settings.content_security_policy;
  const char* raw = webkit_uri_scheme_request_get_path(request);
  if (!on_origin_host(request) || raw == nullptr) return respond_status(request, 404, csp);
  // For example "/a%20b" becomes "/a b", while "/a%2Fb" yields null and ends as a 404.
  char* decoded = g_uri_unescape_string(raw, "/");  // an encoded slash would alias another path
  if (decoded == nullptr) return respond_status(request, 404, csp);
  std::string path = decoded;
  g_free(decoded);
  if (path.empty() || path == "/") path = "/index.html";
  const EmbeddedAsset* asset = find_asset(path);
  if (asset == nullptr) return respond_status(request, 404, csp);
  auto bytes = decode_asset(*asset);
  // 500 keeps an asset that is listed but fails to decode apart from an unknown path, which is a
  // 404.
  if (!bytes) return respond_status(request, 500, csp);
  respond_bytes(request, std::move(*bytes), 200, asset->mime_type, csp);
}

void serve_asset_file(WebKitURISchemeRequest* request, gpointer data) {
  const auto& settings = *static_cast<const SchemeSettings*>(data);
  const char* raw = webkit_uri_scheme_request_get_path(request);
  // Refusals here are 403 whatever their reason. The check for the leading slash also makes `raw +
  // 1` below a valid start.
  if (!on_origin_host(request) || raw == nullptr || raw[0] != '/') return respond_status(request, 403, nullptr);
  // The page encodes the whole file path as one segment (convertFileSrc).
  char* decoded = g_uri_unescape_string(raw + 1, nullptr);
  if (decoded == nullptr) return respond_status(request, 403, nullptr);
  // A request path of "/%2Fhome%2Fu%2Fa.png" has become "/home/u/a.png" here, so slashes are
  // allowed and the confinement rests on open_confined_file().
  std::filesystem::path requested = decoded;
  g_free(decoded);
  auto fd = open_confined_file(settings.avatar_folder(), requested);
  if (!fd) return respond_status(request, 403, nullptr);
  // The size is read from the open descriptor, not the path, so it belongs to the file being sent
  // even if the path is replaced meanwhile.
  struct stat st {};
  ::fstat(*fd, &st);
  // TRUE gives the descriptor to the stream, which closes it.
  GInputStream* body = g_unix_input_stream_new(*fd, TRUE);
  respond(request, body, static_cast<gint64>(st.st_size), 200, mime_type_for(requested.string()), nullptr);
  g_object_unref(body);
}

}  // namespace

void register_schemes(WebKitWebContext* context, const SchemeSettings& settings) {
  // The cast only fits the pointer type of the C interface; both handlers turn it back into a
  // const reference.
  auto* data = const_cast<SchemeSettings*>(&settings);
  webkit_web_context_register_uri_scheme(context, kAppScheme, serve_app, data, nullptr);
  webkit_web_context_register_uri_scheme(context, kAssetScheme, serve_asset_file, data, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  for (const char* scheme : {kAppScheme, kAssetScheme}) {
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
  }
}

}  // namespace orvik::shell
