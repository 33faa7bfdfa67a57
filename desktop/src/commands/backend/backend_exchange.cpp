/*
 * Carries one backend request from a fresh client to a parsed JSON body. Failing to build a client
 * or open the request ends in an error text, whereas a body that breaks off still yields a reply,
 * so the caller can judge the status first and meets the body's failure in json_body.
 */
#include "commands/backend/backend_exchange.h"

#include <limits>
#include <variant>

#include "core/error_text.h"
#include "core/json_read.h"

namespace orvik {

using nlohmann::json;

Result<BackendReply> exchange(const http::Request& request, std::uint64_t seconds, bool (*wants_body)(long status)) {
  auto client = http::Client::build(seconds);
  if (!client) return std::move(client).take_error();
  auto opened = client->open(request);
  if (auto* error = std::get_if<http::TransportError>(&opened)) return error_text(ErrorCode::Offline, error->message);
  auto& open = std::get<std::unique_ptr<http::Exchange>>(opened);
  BackendReply reply{open->head().status, "", std::nullopt};
  // Returning here destroys the open exchange with its body unread; body stays empty and
  // body_error unset, so the caller must check the status before parsing.
  if (!wants_body(reply.status)) return reply;
  // No size cap of its own: the time limit bounds the body.
  auto body = http::read_body(*open, std::numeric_limits<std::size_t>::max());
  if (auto* error = std::get_if<http::TransportError>(&body)) {
    // The bytes received before the failure are not passed on; body stays empty.
    reply.body_error = error->message;
  } else {
    reply.body = std::move(std::get<std::string>(body));
  }
  return reply;
}

Result<json> json_body(const BackendReply& reply) {
  // Checked before parsing, so a broken transfer is reported by its own message and not as a JSON
  // syntax error.
  if (reply.body_error) return error_text(ErrorCode::Runtime, *reply.body_error);
  auto parsed = read_json(reply.body);
  if (!parsed) return error_text(ErrorCode::Runtime, "error decoding response body: " + parsed.error());
  return parsed;
}

http::Request backend_request(std::string method, std::string url, const std::string& key,
                              const std::optional<json>& body) {
  http::Request request;
  request.method = std::move(method);
  request.url = std::move(url);
  request.headers.push_back({"X-API-Key", key});
  if (body) {
    request.headers.push_back({"Content-Type", "application/json"});
    request.body = body->dump();
  }
  return request;
}

}  // namespace orvik
