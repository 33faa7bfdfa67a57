#pragma once
// UTF-8 and Unicode white space.
#include <string>
#include <string_view>

namespace orvik {

// Strict check: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view bytes);

// Invalid sequences replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// Removes characters with the Unicode White_Space property (U+3000 and
// U+00A0 included) from both ends. The input must be valid UTF-8.
std::string_view trim(std::string_view text);
std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);

// Removes ASCII white space (space, tab, line feed, carriage return, form
// feed, vertical tab) and the ideographic space U+3000 from both ends, and
// nothing else: the blanks a user types around a text.
std::string_view trim_blanks(std::string_view text);

// The longest prefix of at most `max_bytes` bytes that ends on a whole
// character.
std::string_view utf8_prefix_bytes(std::string_view text, std::size_t max_bytes);

// The leading part of `text` holding at most `count` Unicode scalar values,
// and whether anything was left out. The input must be valid UTF-8.
struct Utf8Prefix {
  std::string_view text;
  bool cut = false;
};
Utf8Prefix utf8_prefix(std::string_view text, std::size_t count);
// The same text as a string of its own.
std::string first_chars(std::string_view text, std::size_t count);

// The number of Unicode scalar values. The input must be valid UTF-8.
std::size_t utf8_length(std::string_view text);

// The length of the well-formed character at `at` (1 to 4 bytes), 0 when
// the bytes there are none.
std::size_t utf8_char_length(std::string_view text, std::size_t at);

// True for a byte that continues a character (10xxxxxx), not one that
// begins one.
constexpr bool is_utf8_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// True when the code point has the White_Space property.
bool is_unicode_white_space(char32_t cp);

}  // namespace orvik
