#pragma once
// The special schemes and their default ports.
#include <cstdint>
#include <optional>
#include <string_view>

namespace orvik::url {

bool is_special_scheme(std::string_view scheme);

// Nothing for file and for the schemes that are not special.
std::optional<std::uint16_t> default_port(std::string_view scheme);

}  // namespace orvik::url
