#pragma once
// Host parsing: the text between the authority's "@" and its port.
#include <optional>
#include <string>
#include <string_view>

namespace orvik::url {

// The serialised host ("[::1]", "127.0.0.1", "xn--...", an opaque host), or
// nothing when the text is not a valid host. `special` selects the
// domain/IPv4 rules of http, https, ws, wss, ftp and file; other schemes
// keep an opaque host.
std::optional<std::string> parse_host(std::string_view input, bool special);

}  // namespace orvik::url
