#pragma once
#include <string_view>

namespace orvik::url {

// Most URLs are plain ASCII, which needs no UTF-8 check.
inline bool is_ascii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

}  // namespace orvik::url
