/*
 * Decides byte by byte what a URL component escapes. A table built at compile time holds one bit
 * per encode set for each byte value, and the encoder tests that bit to copy or escape the byte.
 * The table casts EncodeSet values to bit positions, so the order of the enum is part of the
 * logic. Decoding does not consult the table, only the hex helpers.
 */
#include "net/url/percent_encode.h"

#include <array>
#include <cstdint>

namespace orvik::url {

namespace {

// The nested sets of the URL Standard, C0Control to FormUrlencoded.
constexpr int kNestedSetCount = 8;

constexpr bool is_unreserved(int b) {
  return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' || b == '_' || b == '~';
}

// One bit per set, computed once for all 256 bytes.
constexpr std::array<std::uint16_t, 256> build_table() {
  std::array<std::uint16_t, 256> table{};
  // Sets the bit of `from` and of each nested set after it: a mark from Userinfo (5) sets bits 5,
  // 6 and 7. Segment (8) lies past the end of the loop and is filled separately.
  auto mark = [&](unsigned char b, EncodeSet from) {
    for (int s = static_cast<int>(from); s < kNestedSetCount; ++s) {
      table[b] |= static_cast<std::uint16_t>(1u << s);
    }
  };
  for (int b = 0; b < 256; ++b) {
    if (b < 0x20 || b > 0x7E) mark(static_cast<unsigned char>(b), EncodeSet::C0Control);
  }
  for (char c : {' ', '"', '<', '>', '`'}) mark(static_cast<unsigned char>(c), EncodeSet::Fragment);
  // The query set drops "`" again and adds "#".
  table['`'] &= static_cast<std::uint16_t>(
      ~((1u << static_cast<int>(EncodeSet::Query)) | (1u << static_cast<int>(EncodeSet::SpecialQuery))));
  mark('#', EncodeSet::Query);
  // Set by hand for this one set, since mark() would carry the apostrophe on into Path.
  table['\''] |= 1u << static_cast<int>(EncodeSet::SpecialQuery);
  // The path set builds on the query set, not on the special-query set.
  for (char c : {'?', '`', '{', '}'}) mark(static_cast<unsigned char>(c), EncodeSet::Path);
  for (char c : {'/', ':', ';', '=', '@', '[', '\\', ']', '^', '|'}) {
    mark(static_cast<unsigned char>(c), EncodeSet::Userinfo);
  }
  for (char c : {'$', '%', '&', '+', ','}) mark(static_cast<unsigned char>(c), EncodeSet::Component);
  for (char c : {'!', '\'', '(', ')', '~'}) mark(static_cast<unsigned char>(c), EncodeSet::FormUrlencoded);
  for (int b = 0; b < 256; ++b) {
    if (!is_unreserved(b)) table[b] |= static_cast<std::uint16_t>(1u << static_cast<int>(EncodeSet::Segment));
  }
  return table;
}

constexpr auto kTable = build_table();

}  // namespace

bool in_encode_set(unsigned char byte, EncodeSet set) { return (kTable[byte] >> static_cast<int>(set)) & 1u; }

bool is_ascii_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Needs a character that passed is_ascii_hex(); another one gives a meaningless number.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

void percent_encode_into(std::string& out, std::string_view text, EncodeSet set, bool space_as_plus) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::size_t plain_start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto b = static_cast<unsigned char>(text[i]);
    bool plus = space_as_plus && b == ' ';
    if (!plus && !in_encode_set(b, set)) continue;
    // Flushes the run of plain bytes before this one: for "a b" with `space_as_plus`, "a" goes out
    // here, then "+", and "b" after the loop.
    out.append(text, plain_start, i - plain_start);
    plain_start = i + 1;
    if (plus) {
      out += '+';
    } else {
      const char escaped[3] = {'%', kHex[b >> 4], kHex[b & 0x0F]};
      out.append(escaped, 3);
    }
  }
  out.append(text, plain_start, text.size() - plain_start);
}

std::string percent_encode(std::string_view text, EncodeSet set) {
  std::string out;
  out.reserve(text.size());
  percent_encode_into(out, text, set);
  return out;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The bound needs two characters after the "%", so "%4" at the end stays as it is. Text is
    // decoded once: "%2541" becomes "%41", not "A".
    if (text[i] == '%' && i + 2 < text.size() && is_ascii_hex(text[i + 1]) && is_ascii_hex(text[i + 2])) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace orvik::url
