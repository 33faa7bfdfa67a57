#pragma once
// A JSON text read and written again, straight from text to text: the same
// bytes as reading it with read_json and writing the value compactly, with
// no value built in between.
#include <optional>
#include <string>
#include <string_view>

namespace orvik {

// read_json(text)->dump(), or nothing where read_json refuses the text
// (not JSON, invalid UTF-8, a NUL byte, a byte order mark, a lone surrogate
// escape, nested deeper than read_json's cap).
std::optional<std::string> rewritten_json(std::string_view text);

}  // namespace orvik
