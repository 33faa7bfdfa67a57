/*
 * Describes the running build for update lookups: the target is fixed at compile time, while the
 * caller supplies the bundle type. The same description yields the manifest keys and fills the
 * placeholders of an endpoint URL. Only the version is percent-encoded on its way into the URL;
 * the other values go in unchanged.
 */
#include "update/update_platform.h"

#include <cstdio>

namespace orvik {

std::optional<UpdatePlatform> this_update_platform(std::string bundle_type) {
#if defined(__linux__) && defined(__x86_64__)
  return UpdatePlatform{"linux", "x86_64", std::move(bundle_type)};
#elif defined(__linux__) && defined(__aarch64__)
  return UpdatePlatform{"linux", "aarch64", std::move(bundle_type)};
#else
  return std::nullopt;
#endif
}

std::vector<std::string> platform_keys(const UpdatePlatform& p) {
  std::vector<std::string> keys;
  // With "deb" the keys are "linux-x86_64-deb", then the general "linux-x86_64"; "unknown" leaves
  // just the general one.
  if (p.bundle_type != "unknown") keys.push_back(p.target + "-" + p.arch + "-" + p.bundle_type);
  keys.push_back(p.target + "-" + p.arch);
  return keys;
}

namespace {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes behind the inserted text, so a value that contains `from` cannot loop
  // forever.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// Control characters and "+" percent-encoded, the rest as it is.
std::string encode_version(std::string_view version) {
  std::string out;
  for (unsigned char c : version) {
    if (c < 0x20 || c == 0x7f || c == '+') {
      // Room for "%", two hex digits and the terminator: "+" becomes "%2B".
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

}  // namespace

std::string substitute_placeholders(std::string endpoint, std::string_view current_version, const UpdatePlatform& p) {
  const std::pair<std::string_view, std::string> values[] = {
      {"current_version", encode_version(current_version)},
      {"target", p.target},
      {"arch", p.arch},
      {"bundle_type", p.bundle_type},
  };
  for (const auto& [name, value] : values) {
    replace_all(endpoint, "{{" + std::string(name) + "}}", value);
    replace_all(endpoint, "%7B%7B" + std::string(name) + "%7D%7D", value);
  }
  return endpoint;
}

}  // namespace orvik
