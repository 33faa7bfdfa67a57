#pragma once
// The developer environment's state file (ORVIK_DESKTOP_DEVENV_STATE): a
// tenant for the settings, key-file paths and tenant profiles. Only read.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "settings/bridge_state.h"

namespace orvik {

inline constexpr const char* kDevEnvProtocol = "orvik.devenv-b.v1";

struct DevEnvState {
  // The top-level tenant when it is a non-empty string, as written; used
  // whatever the protocol says.
  std::optional<std::string> tenant;
  // The rest counts only when the protocol is exactly kDevEnvProtocol.
  std::optional<std::string> cmdcenter_key_file;
  std::optional<std::string> capabilities_read_key_file;
  std::vector<TenantProfile> profiles;  // with the fallback profile when none else
};

// Nothing when the file can't be read as UTF-8 JSON.
std::optional<DevEnvState> load_devenv_state(const std::filesystem::path& path);

}  // namespace orvik
