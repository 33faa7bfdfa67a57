#pragma once
// Standard base64: the RFC 4648 alphabet with "=" padding.
#include <optional>
#include <string>
#include <string_view>

namespace orvik {

std::string base64_encode(std::string_view bytes);

// Nothing unless `text` is canonical padded base64: no white space, no
// stray padding, no bits set past the last byte.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace orvik
