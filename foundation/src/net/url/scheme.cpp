/*
 * Looks schemes up in a small fixed table by exact, case-sensitive comparison, so callers must
 * pass them in lower case and without the colon.
 */
#include "net/url/scheme.h"

#include <array>
#include <utility>

namespace orvik::url {

namespace {

struct SpecialScheme {
  std::string_view name;
  std::optional<std::uint16_t> port;
};

constexpr std::array<SpecialScheme, 6> kSpecial{{
    {"http", 80},
    {"https", 443},
    {"ws", 80},
    {"wss", 443},
    {"ftp", 21},
    {"file", std::nullopt},
}};

const SpecialScheme* find(std::string_view scheme) {
  for (const auto& s : kSpecial) {
    if (s.name == scheme) return &s;
  }
  return nullptr;
}

}  // namespace

bool is_special_scheme(std::string_view scheme) { return find(scheme) != nullptr; }

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  const auto* s = find(scheme);
  // Nothing comes back both for an unknown scheme and for file, whose entry has no port.
  return s ? s->port : std::nullopt;
}

}  // namespace orvik::url
