#pragma once
// The digest of artifact bytes.
#include <string>
#include <string_view>

namespace orvik::artifacts {

// SHA-256 as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view bytes);

}  // namespace orvik::artifacts
