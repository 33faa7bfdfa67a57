#pragma once
// Bytes tested 16 at a time, for the long plain texts of replies (a clip as
// base64) that the JSON reader and writer pass over.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace orvik::byte_blocks {

constexpr std::size_t kSize = 16;

using Block = unsigned char __attribute__((vector_size(kSize)));

inline Block load(const char* p) {
  Block block;
  std::memcpy(&block, p, sizeof block);
  return block;
}

// Whether any lane of a comparison's result is set.
template <class Lanes>
bool any(Lanes lanes) {
  static_assert(sizeof(Lanes) == kSize);
  std::uint64_t halves[2];
  std::memcpy(halves, &lanes, sizeof halves);
  return (halves[0] | halves[1]) != 0;
}

// Whether one of the 16 bytes at `p` is below 0x20.
inline bool has_control(const char* p) { return any(load(p) < 0x20); }

// Whether one of the 16 bytes at `p` is below 0x20, a quote or a backslash.
inline bool has_escaped(const char* p) {
  Block block = load(p);
  return any((block < 0x20) | (block == '"') | (block == '\\'));
}

}  // namespace orvik::byte_blocks
