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

// True when the code point has the White_Space property.
bool is_unicode_white_space(char32_t cp);

}  // namespace orvik
