#pragma once
// Standard base64 (RFC 4648 alphabet, "=" padding) as minisign writes it.
#include <optional>
#include <string>
#include <string_view>

namespace orvik {

// Nothing unless `text` is canonical padded base64: no white space, no
// stray padding, no bits set past the last byte.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace orvik
