/*
 * Derives the recognition stream's websocket address from the configured API base. The base is
 * parsed, given a socket scheme and parsed again; path, query and fragment are then set on the
 * second URL, so escaping is left to the URL type.
 */
#include "commands/speech/asr_url.h"

#include "core/error_text.h"
#include "core/utf8.h"
#include "net/backend/url_failure.h"
#include "net/url/url.h"

namespace orvik {

Result<std::string> asr_ws_url(std::string_view base, std::string_view endpoint, std::string_view key) {
  std::string_view text = trim(base);
  auto parsed = url::Url::parse(text);
  if (!parsed) return error_text(ErrorCode::ArgsInvalid, "api_base_url 非法: " + backend::url_failure_message(text));
  const std::string scheme(parsed->scheme());
  const char* socket_scheme = scheme == "http" ? "ws" : scheme == "https" ? "wss" : nullptr;
  if (socket_scheme == nullptr) return error_text(ErrorCode::ArgsInvalid, "api_base_url scheme 不支持: " + scheme);
  auto socket = url::Url::parse(socket_scheme + parsed->href().substr(scheme.size()));
  if (!socket) return error_text(ErrorCode::ArgsInvalid, "scheme 转换失败");
  if (socket->hostname().empty()) return error_text(ErrorCode::ArgsInvalid, "api_base_url 无 host");

  // The endpoint brings its own leading slash: "/app/" and "/x" give "/app/x", and a bare "/"
  // gives "/x".
  std::string path = parsed->pathname();
  while (!path.empty() && path.back() == '/') path.pop_back();
  socket->set_pathname(path + std::string(endpoint));
  if (!key.empty()) {
    std::string pair = url::form_urlencode({{"key", std::string(key)}});
    std::string query = socket->search();
    // search() starts with "?", which is dropped before joining: "?a=1" and a key K give
    // "a=1&key=K".
    socket->set_search(query.empty() ? pair : query.substr(1) + "&" + pair);
  }
  socket->set_hash("");
  return socket->href();
}

}  // namespace orvik
