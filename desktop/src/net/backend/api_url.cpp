#include "net/backend/api_url.h"

#include "core/error_text.h"
#include "net/backend/url_failure.h"
#include "net/url/url.h"

namespace orvik::backend {

namespace {

void append_pairs(url::Url& target, const QueryPairs& pairs) {
  if (pairs.empty()) return;
  std::string query = target.search();
  if (!query.empty()) query.erase(0, 1);  // "?"
  if (!query.empty()) query += '&';
  target.set_search(query + url::form_urlencode(pairs));
}

// The base with its trailing slashes replaced by one and its path by `path`.
Result<url::Url> path_under_base(std::string_view base, std::string_view path) {
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  std::string text = std::string(base) + "/";
  auto parsed = url::Url::parse(text);
  if (!parsed) return error_text(ErrorCode::ArgsInvalid, "base_url 非法: " + url_failure_message(text));
  parsed->set_pathname(path);
  return *parsed;
}

}  // namespace

Result<std::string> build_api_url(std::string_view base, std::string_view path, std::string_view tenant) {
  auto target = path_under_base(base, path);
  if (!target) return std::move(target).take_error();
  append_pairs(*target, {{"tenant_id", std::string(tenant)}});
  return target->href();
}

Result<std::string> tenant_query_url(std::string_view base, std::string_view path) {
  auto target = path_under_base(base, path);
  if (!target) return std::move(target).take_error();
  return target->href();
}

Result<std::string> append_query_pairs(std::string_view text, const QueryPairs& pairs) {
  auto parsed = url::Url::parse(text);
  if (!parsed) return error_text(ErrorCode::ArgsInvalid, url_failure_message(text));
  append_pairs(*parsed, pairs);
  return parsed->href();
}

}  // namespace orvik::backend
