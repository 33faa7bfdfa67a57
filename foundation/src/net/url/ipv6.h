#pragma once
// IPv6 hosts: the text between the brackets, and its compressed form.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvik::url {

using Ipv6Address = std::array<std::uint16_t, 8>;

// Nothing when `text` (without brackets) is not a valid IPv6 address.
std::optional<Ipv6Address> parse_ipv6(std::string_view text);

// Lower-case hex, the first longest run of two or more zero pieces as "::",
// without brackets.
std::string serialize_ipv6(const Ipv6Address& address);

}  // namespace orvik::url
