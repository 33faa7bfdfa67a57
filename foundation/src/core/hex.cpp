/*
 * Spells bytes as hexadecimal text by table lookup, high half first.
 */
#include "core/hex.h"

namespace orvik {

std::string lower_hex(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * bytes.size());
  // Unsigned, since a negative char would shift to a negative index.
  for (unsigned char byte : bytes) {
    out += kHex[byte >> 4];
    out += kHex[byte & 0xf];
  }
  return out;
}

}  // namespace orvik
