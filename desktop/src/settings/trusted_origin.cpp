/*
 * Decides whether a backend base URL may be called, from its parsed form rather than its text.
 * is_trusted_origin first requires http or https without credentials, then accepts plain http on a
 * loopback host with an allowed port, then an origin that is built in or configured. The port list
 * is built from the environment at each such loopback check, so nothing is cached between calls.
 */
#include "settings/trusted_origin.h"

#include <algorithm>
#include <cstdlib>

#include "build_settings.h"
#include "core/utf8.h"
#include "net/url/url.h"

namespace orvik {

namespace {

constexpr std::uint16_t kDefaultLocalPorts[] = {8377, 8844};
constexpr std::string_view kLoopbackHosts[] = {"[::1]", "127.0.0.1", "localhost"};

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  for (;;) {
    std::size_t at = text.find(separator);
    // For the last piece `at` is npos, which substr takes as the rest: "a,,b" gives "a", "" and
    // "b", and empty text gives one empty piece.
    pieces.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return pieces;
    text.remove_prefix(at + 1);
  }
}

// "+9001" and "9001" give 9001; signs alone, negatives, ranges, words and
// values above 65535 give nothing.
std::optional<std::uint16_t> parse_port_entry(std::string_view piece) {
  piece = trim(piece);
  if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
  if (piece.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : piece) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    // Checked after each digit, so the 32-bit value cannot overflow however long the entry is.
    if (value > 65535) return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

bool is_builtin_origin(std::string_view origin) {
  for (auto builtin : split(ORVIK_BUILTIN_TRUSTED_ORIGINS, ';')) {
    if (!builtin.empty() && builtin == origin) return true;
  }
  return false;
}

bool is_loopback(std::string_view host) {
  return std::find(std::begin(kLoopbackHosts), std::end(kLoopbackHosts), host) != std::end(kLoopbackHosts);
}

bool is_loopback_on_local_port(const url::Url& url) {
  if (url.scheme() != "http" || !is_loopback(url.hostname())) return false;
  // A URL without a port number counts as port 80, which passes only when the environment lists
  // it.
  const std::uint16_t port = url.port_number().value_or(80);
  const auto ports = allowed_local_ports();
  return std::find(ports.begin(), ports.end(), port) != ports.end();
}

// An http or https URL without credentials, parsed once for every question.
std::optional<url::Url> acceptable_url(std::string_view text) {
  auto url = url::Url::parse(text);
  if (!url || (url->scheme() != "http" && url->scheme() != "https") || url->has_credentials()) return std::nullopt;
  return url;
}

}  // namespace

std::vector<std::uint16_t> allowed_local_ports() {
  std::vector<std::uint16_t> ports(std::begin(kDefaultLocalPorts), std::end(kDefaultLocalPorts));
  const char* extra = std::getenv("ORVIK_DESKTOP_ALLOWED_LOCAL_PORTS");
  // Text that is not UTF-8 drops the whole variable, while a bad entry below loses only itself.
  if (!extra || !is_valid_utf8(extra)) return ports;
  for (auto piece : split(extra, ',')) {
    auto port = parse_port_entry(piece);
    if (port && std::find(ports.begin(), ports.end(), *port) == ports.end()) ports.push_back(*port);
  }
  return ports;
}

std::optional<std::string> loopback_host(std::string_view base_url) {
  auto url = url::Url::parse(base_url);
  if (!url || !is_loopback(url->hostname())) return std::nullopt;
  return url->hostname();
}

std::optional<std::string> normalize_origin(std::string_view text) {
  auto url = acceptable_url(text);
  return url ? std::optional<std::string>(url->origin()) : std::nullopt;
}

bool is_trusted_origin(std::string_view base_url, const std::vector<std::string>& configured) {
  auto url = acceptable_url(base_url);
  if (!url) return false;
  // Loopback with https or another port is not refused here: the lists below may still allow it.
  if (is_loopback_on_local_port(*url)) return true;
  const std::string origin = url->origin();
  if (is_builtin_origin(origin)) return true;
  // An entry that does not normalise gives nothing, which never equals an origin, so a bad line
  // matches no URL.
  return std::any_of(configured.begin(), configured.end(),
                     [&](const std::string& entry) { return normalize_origin(entry) == origin; });
}

}  // namespace orvik
