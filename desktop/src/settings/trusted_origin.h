#pragma once
// Whether a backend base URL may be called.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvik {

// The origin text of an acceptable http or https URL, or nothing.
std::optional<std::string> normalize_origin(std::string_view text);

// `configured` is a copy of BridgeState's trusted origins. No side effects
// besides reading ORVIK_DESKTOP_ALLOWED_LOCAL_PORTS.
bool is_trusted_origin(std::string_view base_url, const std::vector<std::string>& configured);

// The host of `base_url` when it names this machine ("[::1]", "127.0.0.1" or
// "localhost", as the URL parser writes it: "LOCALHOST" and "127.1" count,
// "localhost-gateway.example" does not); nothing otherwise.
std::optional<std::string> loopback_host(std::string_view base_url);

// The loopback ports an http base may use: 8377 and 8844, then the valid
// entries of ORVIK_DESKTOP_ALLOWED_LOCAL_PORTS in their order, without repeats.
std::vector<std::uint16_t> allowed_local_ports();

}  // namespace orvik
