#pragma once
// Standard base64: the RFC 4648 alphabet with "=" padding.
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace orvik {

std::string base64_encode(std::string_view bytes);

// Nothing unless `text` is canonical padded base64: no white space, no
// stray padding, no bits set past the last byte.
std::optional<std::string> base64_decode(std::string_view text);

// The same decoding, telling why a text is refused ("Invalid symbol 45,
// offset 3.", "Invalid padding.", ...) for error texts that show it.
struct Base64Refusal {
  std::string reason;
};
std::variant<std::string, Base64Refusal> base64_decode_explained(std::string_view text);

}  // namespace orvik
