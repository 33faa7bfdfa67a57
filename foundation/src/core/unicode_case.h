#pragma once
#include <string>
#include <string_view>

namespace orvik {

// Full Unicode lower-casing (root locale), so that for instance the Kelvin
// sign becomes "k". Invalid UTF-8 comes out as U+FFFD.
std::string lower_case_full(std::string_view utf8);

}  // namespace orvik
