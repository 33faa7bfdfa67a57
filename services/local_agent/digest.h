#pragma once
#include <string>
#include <string_view>

namespace orvik::agent {

// SHA-256 of the bytes, lower-case hexadecimal.
std::string sha256_hex(std::string_view bytes);

// Equal texts, in time that does not depend on where they differ.
bool same_secret(std::string_view given, std::string_view expected);

}  // namespace orvik::agent
