#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace orvik {

// In the settings folder; read once at start.
inline constexpr const char* kTrustedOriginsFileName = "trusted-origins.txt";

// The kept lines of trusted-origins.txt, trimmed, in file order: empty lines
// and lines starting with "#" are dropped. Nothing is normalised here.
std::vector<std::string> parse_trusted_origins(std::string_view text);

}  // namespace orvik
