/*
 * Tests a parsed head rule by rule and returns the first fault as text, or nullopt. Host is
 * checked first; the other rules apply only when Transfer-Encoding is present, ending with a walk
 * through its codings. The texts are string literals, so the returned view stays valid after the
 * head is gone.
 */
#include "http/detail/head_rules.h"

#include <boost/beast/core/string.hpp>
#include <boost/beast/http/field.hpp>

namespace orvik::http::detail {

namespace {

namespace bhttp = boost::beast::http;

std::string_view trim_blanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  // Without this, all-blank text would pass npos to substr, which throws.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Every Transfer-Encoding line as one list, empty elements left out (as
// lists allow): the only coding this server reads is chunked, once.
bool only_chunked(const bhttp::request_header<>& head) {
  std::size_t codings = 0;
  bool chunked = false;
  for (auto range = head.equal_range(bhttp::field::transfer_encoding); range.first != range.second; ++range.first) {
    std::string_view list(range.first->value().data(), range.first->value().size());
    // "gzip, chunked" has 13 characters: elements start at 0 and 5, then `at` becomes 14 and the
    // loop ends with two codings, so the head is refused.
    for (std::size_t at = 0; at <= list.size();) {
      std::size_t comma = list.find(',', at);
      if (comma == std::string_view::npos) comma = list.size();
      std::string_view coding = trim_blanks(list.substr(at, comma - at));
      if (!coding.empty()) {
        ++codings;
        chunked = boost::beast::iequals(coding, "chunked");
      }
      at = comma + 1;
    }
  }
  return codings == 1 && chunked;
}

}  // namespace

std::optional<std::string_view> head_fault(const bhttp::request_header<>& head) {
  const std::size_t hosts = head.count(bhttp::field::host);
  if (hosts > 1) return "more than one Host";
  if (hosts == 0 && head.version() >= 11) return "no Host";
  if (head.count(bhttp::field::transfer_encoding) == 0) return std::nullopt;
  if (head.version() < 11) return "Transfer-Encoding in HTTP/1.0";
  if (head.count(bhttp::field::content_length) > 0) return "Transfer-Encoding with Content-Length";
  if (!only_chunked(head)) return "unknown Transfer-Encoding";
  return std::nullopt;
}

}  // namespace orvik::http::detail
