#pragma once
// Small text helpers that never cut a UTF-8 sequence in two.
#include <cstddef>
#include <string>
#include <string_view>

namespace orvik::agent {

// Whitespace (ASCII and the ideographic space) off both ends.
std::string trim_text(std::string_view text);
// The first `count` code points.
std::string utf8_prefix(std::string_view text, std::size_t count);
// Number of code points; nothing when the text is not valid UTF-8.
bool utf8_length(std::string_view text, std::size_t& length);
// A file-name-safe form: letters, digits and non-ASCII kept, the rest "-".
std::string file_safe(std::string_view text, std::size_t max_code_points);

}  // namespace orvik::agent
