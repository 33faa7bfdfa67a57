#pragma once
#include <string>
#include <string_view>

namespace orvik {

// Bytes as lower-case hexadecimal digits, two per byte.
std::string lower_hex(std::string_view bytes);

}  // namespace orvik
