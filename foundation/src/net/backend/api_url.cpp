/*
 * Builds request URLs in two ways: ApiBase replaces the whole path of a parsed base, while
 * appended_route_url joins text, parses it and then checks that the result still lies under the
 * base. In both, query pairs go through append_pairs last, so they follow any query already there.
 * A text that does not parse goes to url_failure_message for its reason.
 */
#include "net/backend/api_url.h"

#include "core/error_text.h"
#include "net/backend/url_failure.h"

namespace orvik::backend {

namespace {

void append_pairs(url::Url& target, const QueryPairs& pairs) {
  if (pairs.empty()) return;
  std::string query = target.search();
  // "?a=1" with the pair b=2 becomes "a=1&b=2".
  if (!query.empty()) query.erase(0, 1);  // "?"
  if (!query.empty()) query += '&';
  target.set_search(query + url::form_urlencode(pairs));
}

}  // namespace

Result<ApiBase> ApiBase::parse(std::string_view base) {
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  std::string text = std::string(base) + "/";
  auto parsed = url::Url::parse(text);
  if (!parsed) return error_text(ErrorCode::ArgsInvalid, "base_url 非法: " + url_failure_message(text));
  return ApiBase(std::move(*parsed));
}

std::string ApiBase::url(std::string_view path, const QueryPairs& pairs) const {
  // Edits a copy, so the pairs of one call do not show up in the next URL built from the same
  // base.
  url::Url target = parsed_;
  target.set_pathname(path);
  append_pairs(target, pairs);
  return target.href();
}

Result<std::string> build_api_url(std::string_view base, std::string_view path, std::string_view tenant) {
  auto parsed = ApiBase::parse(base);
  if (!parsed) return std::move(parsed).take_error();
  return parsed->url(path, {{"tenant_id", std::string(tenant)}});
}

Result<std::string> tenant_query_url(std::string_view base, std::string_view path) {
  auto parsed = ApiBase::parse(base);
  if (!parsed) return std::move(parsed).take_error();
  return parsed->url(path);
}

std::variant<std::string, RouteRefusal> appended_route_url(std::string_view base, std::string_view root,
                                                           std::string_view route, const QueryPairs& pairs) {
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  std::string text = std::string(base) + std::string(root) + std::string(route);
  auto target = url::Url::parse(text);
  if (!target) return RouteRefusal{url_failure_message(text)};
  auto parsed_base = url::Url::parse(base);
  std::string under = parsed_base ? parsed_base->pathname() : std::string();
  while (!under.empty() && under.back() == '/') under.pop_back();
  under += root;
  std::string path = target->pathname();
  // The byte after the prefix must be "/": under "/app/api", the path "/app/api/x" is inside and
  // "/app/apix" is not.
  bool inside = path.starts_with(under) && (path.size() == under.size() || path[under.size()] == '/');
  // Opaque origins all read "null", so two of them would compare equal without sharing a host.
  if (!parsed_base || parsed_base->origin() == "null" || parsed_base->origin() != target->origin() || !inside)
    return RouteRefusal{"地址越出基址下的 " + std::string(root)};
  append_pairs(*target, pairs);
  return target->href();
}

Result<std::string> append_query_pairs(std::string_view text, const QueryPairs& pairs) {
  auto parsed = url::Url::parse(text);
  if (!parsed) return error_text(ErrorCode::ArgsInvalid, url_failure_message(text));
  append_pairs(*parsed, pairs);
  return parsed->href();
}

}  // namespace orvik::backend
