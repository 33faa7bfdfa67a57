#pragma once
// A step's title made fit for a file name without cutting a character in two.
#include <cstddef>
#include <string>
#include <string_view>

namespace orvik::agent {

// ASCII letters, digits, "-" and "_" and whole non-ASCII characters kept,
// other ASCII one "-" for a run of it, a byte of no character a "-"; at most
// `max_code_points` characters, none of them a trailing "-"; "step" when
// nothing is left.
std::string file_safe(std::string_view text, std::size_t max_code_points);

}  // namespace orvik::agent
