/*
 * Sends one request and gathers the reply's body piece by piece, whatever the status, then offers
 * it as JSON. A transport failure before the reply is an error; one during the body is stored in
 * the reply beside the status, and json_body turns it into an error later.
 */
#include "commands/backend_exchange.h"

#include <variant>

#include "core/error_text.h"

namespace orvik {

using nlohmann::json;

Result<BackendReply> exchange(const http::Request& request, std::uint64_t seconds) {
  auto client = http::Client::build(seconds);
  if (!client) return std::move(client).take_error();
  auto opened = client->open(request);
  if (auto* error = std::get_if<http::TransportError>(&opened)) return error_text(ErrorCode::Offline, error->message);
  auto& open = std::get<std::unique_ptr<http::Exchange>>(opened);
  BackendReply reply{open->head().status, "", std::nullopt};
  for (;;) {
    auto piece = open->read();
    if (auto* chunk = std::get_if<http::Exchange::Chunk>(&piece)) {
      reply.body += chunk->bytes;
    } else if (auto* error = std::get_if<http::TransportError>(&piece)) {
      // The pieces gathered so far stay in body, so body_error has to be checked before body is
      // used.
      reply.body_error = error->message;
      return reply;
    } else {
      return reply;
    }
  }
}

Result<json> json_body(const BackendReply& reply) {
  if (reply.body_error) return error_text(ErrorCode::Runtime, *reply.body_error);
  // Parses without exceptions; bad input comes back as a discarded value, which carries no
  // message.
  json parsed = json::parse(reply.body, nullptr, false);
  if (parsed.is_discarded()) {
    // The second parse runs only for bad input, to obtain the exception whose text says what is
    // wrong.
    try {
      (void)json::parse(reply.body);
    } catch (const json::exception& e) {
      return error_text(ErrorCode::Runtime, e.what());
    }
  }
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
