#pragma once
#include <string_view>
#include <vector>

namespace orvik {

// Lines split at each line feed, a carriage return before it removed. A last
// line without a line feed counts; a final line feed adds no empty line.
std::vector<std::string_view> split_lines(std::string_view text);

}  // namespace orvik
