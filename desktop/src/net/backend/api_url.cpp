/*
 * Builds request URLs from a base, a path and query pairs. The base is parsed into an ApiBase,
 * whose url method edits a copy, so one parsed base can serve several paths. A base that does not
 * parse comes back as an error before any path or pair is applied.
 */
#include "net/backend/api_url.h"

#include "core/error_text.h"
#include "net/backend/url_failure.h"

namespace orvik::backend {

namespace {

void append_pairs(url::Url& target, const QueryPairs& pairs) {
  // Without this return, an existing query a=1 would end up as "a=1&".
  if (pairs.empty()) return;
  std::string query = target.search();
  if (!query.empty()) query.erase(0, 1);  // "?"
  // With "?a=1" present and a pair b=2, the mark is dropped and the result is "a=1&b=2"; with no
  // query yet, no "&" is put in front.
  if (!query.empty()) query += '&';
  target.set_search(query + url::form_urlencode(pairs));
}

}  // namespace

Result<ApiBase> ApiBase::parse(std::string_view base) {
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  // Any number of trailing slashes becomes exactly one, so "x///" and "x" give the same text.
  std::string text = std::string(base) + "/";
  auto parsed = url::Url::parse(text);
  if (!parsed) return error_text(ErrorCode::ArgsInvalid, "base_url 非法: " + url_failure_message(text));
  return ApiBase(std::move(*parsed));
}

std::string ApiBase::url(std::string_view path, const QueryPairs& pairs) const {
  url::Url target = parsed_;
  target.set_pathname(path);
  append_pairs(target, pairs);
  return target.href();
}

Result<std::string> build_api_url(std::string_view base, std::string_view path, std::string_view tenant) {
  auto parsed = ApiBase::parse(base);
  if (!parsed) return std::move(parsed).take_error();
  // A tenant_id already in the base's query is not replaced; it stays ahead of this one.
  return parsed->url(path, {{"tenant_id", std::string(tenant)}});
}

Result<std::string> tenant_query_url(std::string_view base, std::string_view path) {
  auto parsed = ApiBase::parse(base);
  if (!parsed) return std::move(parsed).take_error();
  return parsed->url(path);
}

Result<std::string> append_query_pairs(std::string_view text, const QueryPairs& pairs) {
  auto parsed = url::Url::parse(text);
  if (!parsed) return error_text(ErrorCode::ArgsInvalid, url_failure_message(text));
  append_pairs(*parsed, pairs);
  return parsed->href();
}

}  // namespace orvik::backend
