#pragma once
// What this build is, as update endpoints and release manifests name it.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvik {

struct UpdatePlatform {
  std::string target;       // "linux"
  std::string arch;         // "x86_64", "aarch64"
  std::string bundle_type;  // "deb" for a console its Debian package installed; "unknown"
};

// Nothing on a system or processor the updater does not serve.
std::optional<UpdatePlatform> this_update_platform(std::string bundle_type);

// The `platforms` keys to look up, in order.
std::vector<std::string> platform_keys(const UpdatePlatform& platform);

// Replaces {{current_version}}, {{target}}, {{arch}} and {{bundle_type}},
// as written and percent-encoded, in an endpoint.
std::string substitute_placeholders(std::string endpoint, std::string_view current_version,
                                    const UpdatePlatform& platform);

}  // namespace orvik
