#pragma once
// Percent-encoding and decoding of URL components.
#include <string>
#include <string_view>

namespace orvik::url {

// Which bytes a URL component escapes. From Path on each set contains the one
// before it; Path builds on Query, and Query is Fragment with "#" for "`".
// Segment is no set of the URL Standard: it escapes every byte but ASCII
// letters, digits, "-", "_" and "~" (RFC 3986's unreserved bytes without
// "."), so that any text stands as one path segment and never as a dot
// segment.
enum class EncodeSet {
  C0Control,
  Fragment,
  Query,
  SpecialQuery,
  Path,
  Userinfo,
  Component,
  FormUrlencoded,
  Segment,
};

bool in_encode_set(unsigned char byte, EncodeSet set);

// Appends `text` (UTF-8) to `out`, escaping the bytes of `set` as "%XX".
// With `space_as_plus`, a space becomes "+" (form encoding).
void percent_encode_into(std::string& out, std::string_view text, EncodeSet set, bool space_as_plus = false);
std::string percent_encode(std::string_view text, EncodeSet set);

// Replaces each "%XX" with its byte; a "%" not followed by two hex digits stays.
std::string percent_decode(std::string_view text);

bool is_ascii_hex(char c);
int hex_value(char c);

}  // namespace orvik::url
