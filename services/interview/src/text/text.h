#pragma once
// UTF-8 text as the interviewer handles it: counted and cut by character,
// trimmed, cut into sentences and list items.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orvik::interview {

// Characters (code points) of UTF-8 text.
std::size_t char_count(std::string_view text);
// The first `max_chars` characters.
std::string cut_chars(std::string_view text, std::size_t max_chars);
// Without ASCII white space and U+3000 at either end.
std::string trim(std::string_view text);
// True when every byte sequence is well-formed UTF-8.
bool valid_utf8(std::string_view text);

// Sentences ending in 。！？!? or a full stop before a blank, and lines;
// each keeps its closing mark, blanks around it go.
std::vector<std::string> split_sentences(std::string_view text);
// Items of a list written with ；;，,、 or line breaks, trimmed, empty ones
// dropped.
std::vector<std::string> split_items(std::string_view text);

}  // namespace orvik::interview
