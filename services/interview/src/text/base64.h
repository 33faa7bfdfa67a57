#pragma once
// Standard base64 (RFC 4648, with padding), for audio in JSON.
#include <string>
#include <string_view>

namespace orvik::interview {

std::string base64_encode(std::string_view bytes);

}  // namespace orvik::interview
