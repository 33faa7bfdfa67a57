/*
 * Reads a refused URL text again by hand to name the part that made it fail. Scheme, authority,
 * port and host are checked in that order, and the first fault found gives the message. Since the
 * text is known to be refused, the later messages are reached by elimination, and a valid URL
 * would get one of them too.
 */
#include "net/backend/url_failure.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "core/ascii_case.h"

namespace orvik::backend {

namespace {

constexpr std::string_view kSpecialSchemes[] = {"http", "https", "ws", "wss", "ftp", "file"};

std::string_view trim_c0_and_space(std::string_view text) {
  // The cast matters where char is signed: bytes of non-ASCII characters would be negative there
  // and get trimmed as controls.
  auto is_c0 = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!text.empty() && is_c0(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_c0(text.back())) text.remove_suffix(1);
  return text;
}

// The scheme before the first ":", lower-cased; empty when there is none.
std::string scheme_of(std::string_view text) {
  if (text.empty() || !std::isalpha(static_cast<unsigned char>(text.front()))) return {};
  std::string scheme;
  for (char c : text) {
    if (c == ':') return scheme;
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return {};
    scheme += ascii_lower(c);
  }
  return {};
}

bool is_forbidden_domain_char(unsigned char c) {
  return c <= 0x20 || c == 0x7F ||
         std::string_view("#%/:<>?@[\\]^|").find(static_cast<char>(c)) != std::string_view::npos;
}

// The last label looks like a number, so the host is read as IPv4.
bool ends_in_number(std::string_view host) {
  // One trailing dot is ignored, so the last label of "1.2.3." is "3".
  if (!host.empty() && host.back() == '.') host.remove_suffix(1);
  std::string_view last = host.substr(host.rfind('.') == std::string_view::npos ? 0 : host.rfind('.') + 1);
  if (last.empty()) return false;
  if (std::all_of(last.begin(), last.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
    return true;
  // "0x" with no digits after it counts as a number too, because all_of holds for an empty range.
  return last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X') &&
         std::all_of(last.begin() + 2, last.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

}  // namespace

std::string url_failure_message(std::string_view input) {
  if (input.size() > UINT32_MAX) return "URLs more than 4 GB are not supported";
  std::string_view text = trim_c0_and_space(input);
  std::string scheme = scheme_of(text);
  if (scheme.empty()) return "relative URL without a base";
  bool special = std::find(std::begin(kSpecialSchemes), std::end(kSpecialSchemes), scheme) != std::end(kSpecialSchemes);
  // scheme_of keeps one character for each one it reads and stops at ":", so this offset lands
  // just after the colon.
  std::string_view rest = text.substr(scheme.size() + 1);
  if (!special && rest.rfind("//", 0) != 0) return "relative URL without a base";
  while (!rest.empty() && (rest.front() == '/' || (special && rest.front() == '\\'))) rest.remove_prefix(1);
  std::string_view authority = rest.substr(0, rest.find_first_of(special ? "/\\?#" : "/?#"));
  // The last "@" ends the userinfo, so a colon in a password is not taken for the start of the
  // port.
  if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);

  std::string_view host = authority;
  std::string_view port;
  if (!host.empty() && host.front() == '[') {
    auto close = host.find(']');
    if (close == std::string_view::npos) return "invalid IPv6 address";
    port = host.substr(close + 1);
    // The brackets stay on the host, which is how the check further down recognises an IPv6
    // literal.
    host = host.substr(0, close + 1);
    if (!port.empty() && port.front() != ':') return "invalid IPv6 address";
    if (!port.empty()) port.remove_prefix(1);
  } else if (auto colon = host.find(':'); colon != std::string_view::npos) {
    port = host.substr(colon + 1);
    host = host.substr(0, colon);
  }
  bool port_digits =
      std::all_of(port.begin(), port.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
  if (!port_digits) return "invalid port number";
  // Drops leading zeros, so "00080" is judged as "80". For an empty or all-zero port the search
  // gives npos, which min turns into the size, leaving an empty text.
  std::string_view significant = port.substr(std::min(port.find_first_not_of('0'), port.size()));
  // The length test comes first, so stoul sees at most five digits and cannot overflow.
  if (significant.size() > 5 || (!significant.empty() && std::stoul(std::string(significant)) > 65535))
    return "invalid port number";
  if (host.empty()) return "empty host";
  if (host.front() == '[') return "invalid IPv6 address";
  if (std::any_of(host.begin(), host.end(),
                  [](char c) { return is_forbidden_domain_char(static_cast<unsigned char>(c)); }))
    return "invalid domain character";
  // Reached only with a refused text, so a host that is read as IPv4 must be a malformed one.
  if (ends_in_number(host)) return "invalid IPv4 address";
  return "invalid international domain name";
}

}  // namespace orvik::backend
