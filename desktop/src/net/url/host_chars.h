#pragma once
// Code points that may not appear in a host.
#include <string_view>

namespace orvik::url {

inline bool is_forbidden_host_char(unsigned char c) {
  static constexpr std::string_view kForbidden("\0\t\n\r #/:<>?@[\\]^|", 17);
  return kForbidden.find(static_cast<char>(c)) != std::string_view::npos;
}

// Domains also refuse the other C0 controls, "%" and DEL.
inline bool is_forbidden_domain_char(unsigned char c) {
  return is_forbidden_host_char(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

}  // namespace orvik::url
