/*
 * Builds the agent's settings from environment variables, or returns a message about the first one
 * found wrong. The checks run in a fixed order and stop at the first failure, so a second bad
 * variable shows up only once the first is corrected. Values are read through the caller's lookup
 * function. Optional variables left unset keep the defaults of AgentSettings; the token has none
 * and is required.
 */
#include "local_agent/agent_settings.h"

#include <charconv>
#include <string_view>

namespace orvik::agent {

namespace {

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// from_chars skips no spaces and stops at the first character that does not fit, so the end check
// is what refuses "80a" after 80 was read. A number too large for the type fails as well. `out`
// may already be changed when this returns false.
template <typename Number>
bool parse_number(std::string_view text, Number& out) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

// "http(s)://host[:port]" as a browser writes an origin: lower-case scheme
// and host name, no path, no user, no wildcard.
bool is_web_origin(std::string_view origin) {
  std::string_view rest;
  if (origin.rfind("http://", 0) == 0) {
    rest = origin.substr(7);
  } else if (origin.rfind("https://", 0) == 0) {
    rest = origin.substr(8);
  } else {
    return false;
  }
  auto colon = rest.find(':');
  std::string_view host = rest.substr(0, colon);
  if (host.empty() || host.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789.-") != std::string_view::npos)
    return false;
  if (colon == std::string_view::npos) return true;
  unsigned port = 0;
  return parse_number(rest.substr(colon + 1), port) && port > 0 && port <= 65535;
}

}  // namespace

std::variant<AgentSettings, std::string> settings_from_env(GetEnv get) {
  AgentSettings settings;
  if (const char* port = get("YASKEL_PORT"); port != nullptr && *port != '\0') {
    unsigned value = 0;
    // Parsed as unsigned, wider than the port field, so 70000 is refused here instead of wrapping
    // to 4464 in the cast.
    if (!parse_number(trimmed(port), value) || value > 65535)
      return std::string("YASKEL_PORT must be a port number from 0 to 65535");
    settings.port = static_cast<std::uint16_t>(value);
  }

  const char* token = get("YASKEL_LOCAL_TOKEN");
  if (token == nullptr || *token == '\0') {
    return std::string("YASKEL_LOCAL_TOKEN is not set: the local agent does not run without an access token");
  }
  std::string_view token_text(token);
  bool visible =
      token_text.find_first_not_of(
          "!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~") ==
      std::string_view::npos;
  if (!visible || token_text.size() < 16 || token_text.size() > 512) {
    return std::string("YASKEL_LOCAL_TOKEN must be 16 to 512 visible ASCII characters");
  }
  settings.token = token_text;

  // Added directly, since its scheme would not pass is_web_origin.
  settings.origins.push_back(kAppOrigin);
  if (const char* extra = get("YASKEL_ALLOWED_ORIGINS"); extra != nullptr) {
    std::string_view rest(extra);
    while (!rest.empty()) {
      auto comma = rest.find(',');
      std::string_view origin = trimmed(rest.substr(0, comma));
      // Moves on before the item is checked, so skipping an empty one in "a,,b" still shortens the
      // rest and the loop ends.
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
      if (origin.empty()) continue;
      if (!is_web_origin(origin)) {
        return "YASKEL_ALLOWED_ORIGINS: \"" + std::string(origin) +
               "\" is not an http or https origin (scheme://host[:port])";
      }
      settings.origins.emplace_back(origin);
    }
  }

  if (const char* tick = get("YASKEL_STEP_MS"); tick != nullptr && *tick != '\0') {
    unsigned value = 0;
    if (!parse_number(trimmed(tick), value) || value < 1 || value > 10000) {
      return std::string("YASKEL_STEP_MS must be a number of milliseconds from 1 to 10000");
    }
    settings.tick = std::chrono::milliseconds(value);
  }

  if (const char* lifeline = get("YASKEL_LIFELINE_FD"); lifeline != nullptr && *lifeline != '\0') {
    int value = -1;
    if (!parse_number(trimmed(lifeline), value) || value < 0) {
      return std::string("YASKEL_LIFELINE_FD must be the number of an open descriptor");
    }
    // Only the number is checked here; run_agent hands it to take_lifeline, which may still refuse
    // the descriptor.
    settings.lifeline = value;
  }
  return settings;
}

}  // namespace orvik::agent
