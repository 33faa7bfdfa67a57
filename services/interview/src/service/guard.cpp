/*
 * Checks the access key of a request before its handler runs, and turns a RouteError the handler
 * throws into the reply. Both wrap() overloads ask refusal() first and then call the handler; the
 * body helpers below signal bad input by throwing BadRequest, so handlers can validate without
 * building replies themselves. The wrapped handlers hold a pointer to the Guard, so it must
 * outlive them.
 */
#include "service/guard.h"

#include "core/json_read.h"
#include "core/same_secret.h"
#include "core/utf8.h"

namespace orvik::interview {

namespace {

http::Reply reply_of(const RouteError& refused) {
  return http::Reply::error(refused.status(), refused.what(), refused.detail());
}

}  // namespace

std::optional<http::Reply> Guard::refusal(const http::Request& request, KeyPlaces places) const {
  std::optional<std::string> given;
  if (auto header = request.header("X-API-Key")) given = std::string(*header);
  // The query is consulted only when the header is absent: an empty X-API-Key header still counts
  // as given and ends in the 401.
  if (!given && places == KeyPlaces::header_or_query) given = request.query_value("key");
  if (!given || given->empty()) return http::Reply::error(401, "缺少访问密钥（X-API-Key）");
  if (!same_secret(*given, key_)) return http::Reply::error(403, "访问密钥不正确");
  return std::nullopt;
}

http::Handler Guard::wrap(http::Handler handler) const {
  return [this, handler = std::move(handler)](const http::Request& request) -> http::Reply {
    if (auto refused = refusal(request)) return *refused;
    try {
      return handler(request);
    } catch (const RouteError& refused) {
      return reply_of(refused);
    }
  };
}

http::AsyncHandler Guard::wrap(http::AsyncHandler handler, KeyPlaces places) const {
  return [this, handler = std::move(handler), places](const http::Request& request, http::Exchange exchange) {
    if (auto refused = refusal(request, places)) return exchange.reply(*refused);
    // Only what the handler throws before it returns is caught; a callback that runs later has to
    // reply with its own errors, and a handler must not throw once it has replied.
    try {
      handler(request, exchange);
    } catch (const RouteError& refused) {
      exchange.reply(reply_of(refused));
    }
  };
}

Json body_object(const http::Request& request, bool may_be_empty) {
  const std::string& body = request.body();
  if (trim_blanks(body).empty()) {
    if (may_be_empty) return Json::object();
    throw BadRequest("请求体需为 JSON 对象");
  }
  auto value = read_ordered_json(body);
  if (!value) throw BadRequest("请求体不是合法的 JSON");
  if (!value->is_object()) throw BadRequest("请求体需为 JSON 对象");
  return std::move(*value);
}

std::optional<std::string> text_member(const Json& body, std::string_view key, std::size_t max_chars) {
  auto it = body.find(key);
  if (it == body.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) throw BadRequest(std::string(key) + " 需为文本");
  std::string text = it->get<std::string>();
  // Counted before callers trim, so surrounding blanks use up the limit.
  if (utf8_length(text) > max_chars)
    throw BadRequest(std::string(key) + " 超过 " + std::to_string(max_chars) + " 个字符");
  return text;
}

std::string required_text(const Json& body, std::string_view key, std::size_t max_chars) {
  std::optional<std::string> text = text_member(body, key, max_chars);
  if (!text) throw BadRequest("缺少 " + std::string(key));
  return *text;
}

}  // namespace orvik::interview
