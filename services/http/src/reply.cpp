/*
 * Builds replies in layers: error() fills a JSON object, json() serialises it, and bytes() sets
 * the content type and body.
 */
#include "http/reply.h"

namespace orvik::http {

Reply Reply::json(int status, const nlohmann::ordered_json& body) {
  // Replacement characters instead of an exception for text that is not UTF-8.
  return bytes(status, "application/json", body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

Reply Reply::error(int status, std::string_view message, nlohmann::ordered_json detail) {
  nlohmann::ordered_json body;
  // Insertion order is kept, so "error" is serialised before "detail".
  body["error"] = message;
  body["detail"] = std::move(detail);
  return json(status, body);
}

Reply Reply::bytes(int status, std::string content_type, std::string body) {
  Reply reply(status);
  reply.header("Content-Type", std::move(content_type));
  reply.body_ = std::move(body);
  return reply;
}

Reply& Reply::header(std::string name, std::string value) {
  // Appends without looking for the name, so a repeated header gives two entries.
  headers_.emplace_back(std::move(name), std::move(value));
  return *this;
}

}  // namespace orvik::http
