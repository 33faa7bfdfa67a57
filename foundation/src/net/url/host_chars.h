#pragma once
// Code points that may not appear in a host.
#include <array>
#include <string_view>

namespace orvik::url {

namespace host_chars_detail {

// 1: forbidden in any host; 2: forbidden in a domain as well.
constexpr std::array<unsigned char, 256> build() {
  std::array<unsigned char, 256> table{};
  for (char c : std::string_view("\0\t\n\r #/:<>?@[\\]^|", 17)) table[static_cast<unsigned char>(c)] = 3;
  for (int c = 0; c <= 0x1F; ++c) table[c] |= 2;
  table['%'] |= 2;
  table[0x7F] |= 2;
  return table;
}

inline constexpr auto kTable = build();

}  // namespace host_chars_detail

inline bool is_forbidden_host_char(unsigned char c) { return host_chars_detail::kTable[c] & 1; }

// Domains also refuse the other C0 controls, "%" and DEL.
inline bool is_forbidden_domain_char(unsigned char c) { return host_chars_detail::kTable[c] & 2; }

}  // namespace orvik::url
