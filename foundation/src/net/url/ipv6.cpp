/*
 * Converts between IPv6 text and eight 16-bit pieces. parse_ipv6 fills pieces from the left, notes
 * where "::" stood and, at the end, moves the pieces after it to the right; a dotted IPv4 tail
 * fills two pieces and must end the text. serialize_ipv6 looks for the longest run of zero pieces
 * first and then prints around it.
 */
#include "net/url/ipv6.h"

#include <utility>

#include "net/url/percent_encode.h"

namespace orvik::url {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The dotted IPv4 tail of an address such as "::ffff:1.2.3.4"; writes two
// pieces from `piece`.
bool parse_ipv4_tail(std::string_view text, std::size_t& pos, Ipv6Address& address, int& piece) {
  // The tail needs two free pieces, so it can start at piece 6 at the latest.
  if (piece > 6) return false;
  int numbers_seen = 0;
  while (pos < text.size()) {
    if (numbers_seen > 0) {
      if (text[pos] != '.' || numbers_seen >= 4) return false;
      ++pos;
    }
    if (pos >= text.size() || !is_digit(text[pos])) return false;
    int value = -1;
    while (pos < text.size() && is_digit(text[pos])) {
      int digit = text[pos] - '0';
      if (value == 0) return false;  // no leading zeros
      value = value < 0 ? digit : value * 10 + digit;
      if (value > 255) return false;
      ++pos;
    }
    address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + value);
    ++numbers_seen;
    if (numbers_seen == 2 || numbers_seen == 4) ++piece;
  }
  return numbers_seen == 4;
}

}  // namespace

std::optional<Ipv6Address> parse_ipv6(std::string_view text) {
  Ipv6Address address{};
  int piece = 0;
  int compress = -1;
  std::size_t pos = 0;
  auto at = [&](std::size_t i) { return i < text.size() ? text[i] : '\0'; };
  if (at(pos) == ':') {
    if (at(pos + 1) != ':') return std::nullopt;
    pos += 2;
    // "::" takes up a piece of its own, so it stands for at least one zero piece.
    compress = ++piece;
  }
  while (pos < text.size()) {
    if (piece == 8) return std::nullopt;
    if (text[pos] == ':') {
      if (compress >= 0) return std::nullopt;
      ++pos;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    while (length < 4 && pos < text.size() && is_ascii_hex(text[pos])) {
      value = value * 16 + static_cast<unsigned>(hex_value(text[pos]));
      ++pos;
      ++length;
    }
    if (at(pos) == '.') {
      if (length == 0) return std::nullopt;
      // The first decimal number was just read as hex digits; step back so that the tail reads it
      // again as decimal.
      pos -= length;
      if (!parse_ipv4_tail(text, pos, address, piece)) return std::nullopt;
      break;
    }
    if (at(pos) == ':') {
      ++pos;
      // A single colon at the end is refused. In "1::" the second colon is still ahead here, so
      // that passes.
      if (pos >= text.size()) return std::nullopt;
    } else if (pos < text.size()) {
      return std::nullopt;
    }
    address[piece++] = static_cast<std::uint16_t>(value);
  }
  if (compress >= 0) {
    int swaps = piece - compress;
    // "1::2" leaves 1 in piece 0, 2 in piece 2 and `compress` at 2, with `piece` at 3. One swap
    // moves the 2 to piece 7, and the zeros fall in between.
    for (int i = 7; i != 0 && swaps > 0; --i, --swaps) std::swap(address[i], address[compress + swaps - 1]);
  } else if (piece != 8) {
    return std::nullopt;
  }
  return address;
}

std::string serialize_ipv6(const Ipv6Address& address) {
  int best_start = -1;
  int best_len = 1;
  for (int i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && address[j] == 0) ++j;
    // Starting from a length of 1 and comparing with ">" skips single zeros and keeps the first of
    // equal runs.
    if (j - i > best_len) best_start = i, best_len = j - i;
    i = j;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 8; ++i) {
    if (i == best_start) {
      // After an earlier piece its own ":" is already written, so one more completes the "::".
      out += i == 0 ? "::" : ":";
      i += best_len - 1;
      continue;
    }
    char buf[4];
    int n = 0;
    unsigned v = address[i];
    do {
      buf[n++] = kHex[v & 0xF];
      v >>= 4;
    } while (v);
    while (n) out += buf[--n];
    if (i != 7) out += ':';
  }
  return out;
}

}  // namespace orvik::url
