/*
 * Turns host text into its serialised form, or nothing if it is refused. Bracketed text is read as
 * IPv6 for any scheme, and other hosts of non-special schemes are only checked and
 * percent-encoded. The rest is percent-decoded, mapped to ASCII and, when its last label is
 * numeric, must also parse as IPv4.
 */
#include "net/url/host.h"

#include "core/utf8.h"
#include "net/url/ascii.h"
#include "net/url/host_chars.h"
#include "net/url/idna.h"
#include "net/url/ipv4.h"
#include "net/url/ipv6.h"
#include "net/url/percent_encode.h"

namespace orvik::url {

namespace {

std::optional<std::string> parse_opaque_host(std::string_view input) {
  for (char c : input) {
    if (is_forbidden_host_char(static_cast<unsigned char>(c))) return std::nullopt;
  }
  return percent_encode(input, EncodeSet::C0Control);
}

}  // namespace

std::optional<std::string> parse_host(std::string_view input, bool special) {
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') return std::nullopt;
    auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return std::nullopt;
    return "[" + serialize_ipv6(*address) + "]";
  }
  if (!special) return parse_opaque_host(input);
  // A copy only where decoding changes the text.
  std::string decoded;
  std::string_view domain = input;
  if (input.find('%') != std::string_view::npos) domain = decoded = percent_decode(input);
  // Comes after percent-decoding, which can itself produce non-ASCII bytes.
  if (!is_ascii(domain) && !is_valid_utf8(domain)) domain = decoded = lossy_utf8(domain);
  auto ascii = domain_to_ascii(domain);
  if (!ascii) return std::nullopt;
  // Tested on the mapped text, so full-width digits, which UTS #46 turns into ASCII ones, also
  // count.
  if (ends_in_number(*ascii)) {
    auto address = parse_ipv4(*ascii);
    if (!address) return std::nullopt;
    return serialize_ipv4(*address);
  }
  return ascii;
}

}  // namespace orvik::url
