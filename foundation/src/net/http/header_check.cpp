/*
 * Checks request header names and values before they are sent, and filters reply header values on
 * the way in. The request check stops at the first bad header and reports it by name. The reply
 * filter treats an unacceptable value as if the header were missing.
 */
#include "net/http/header_check.h"

#include <string_view>

namespace orvik::http {

namespace {

// RFC 9110 token characters.
bool is_token_char(unsigned char c) {
  if (c >= '0' && c <= '9') return true;
  // Setting bit 0x20 folds upper case onto lower: 'A' (0x41) becomes 0x61. Bytes from 0x80 up keep
  // their top bit and fail.
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool is_token(std::string_view name) {
  if (name.empty()) return false;
  for (unsigned char c : name)
    if (!is_token_char(c)) return false;
  return true;
}

bool breaks_line(std::string_view value) {
  // The explicit length 3 keeps NUL in the set; without it the view would end before that byte.
  return value.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

}  // namespace

bool has_control_character(std::string_view text) {
  for (unsigned char c : text)
    if ((c < 0x20 && c != '\t') || c == 0x7F) return true;
  return false;
}

std::optional<std::string> header_problem(const std::vector<Header>& headers, ValueRule rule) {
  for (const auto& header : headers) {
    if (!is_token(header.name)) return std::string("invalid header name");
    if (rule == ValueRule::NoControlCharacters && has_control_character(header.value))
      return "invalid value for header " + header.name + " (control character)";
    if (breaks_line(header.value)) return "invalid value for header " + header.name + " (CR, LF or NUL)";
  }
  return std::nullopt;
}

std::optional<std::string> visible_header(const ResponseHead& head, std::string_view name) {
  auto value = head.header(name);
  if (!value) return std::nullopt;
  for (unsigned char c : *value)
    if (c != '\t' && (c < 0x20 || c > 0x7E)) return std::nullopt;
  return value;
}

}  // namespace orvik::http
