#pragma once
// IPv4 hosts in the forms browsers accept (127.1, 0x7f.1, 017700000001 ...).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvik::url {

// True when the last label of an ASCII domain is a number, so the host must
// be read as an IPv4 address.
bool ends_in_number(std::string_view domain);

// Nothing when `text` is not a valid IPv4 address.
std::optional<std::uint32_t> parse_ipv4(std::string_view text);

std::string serialize_ipv4(std::uint32_t address);

}  // namespace orvik::url
