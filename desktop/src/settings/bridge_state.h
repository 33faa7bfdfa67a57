#pragma once
// The command layer's state, built once at start-up and shared by the
// commands. Each field but the tenant profiles sits behind its own mutex.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "build_settings.h"
#include "core/guarded.h"

namespace orvik {

class App;
struct AppContext;

// The persisted settings record, with the values used when there is no
// usable config.json. Field order is the declared order of config.json.
struct AppConfig {
  std::string theme = "dark";
  bool notifications_enabled = true;
  bool minimize_to_tray = true;
  std::string api_base_url = ORVIK_BUILTIN_API_BASE;
  std::string tenant_id = "default";
  std::string data_mode = "controlled";
  nlohmann::json layout = nlohmann::json::object();
};

// One trusted execution profile from the dev-environment state.
struct TenantProfile {
  std::string tenant;
  std::string subject;
  std::string grant_id;
  std::vector<std::string> scopes;
};

struct BridgeState {
  Guarded<AppConfig> config;
  Guarded<std::filesystem::path> audit_path;
  Guarded<std::vector<std::string>> trusted_origins;  // trimmed, not normalised
  Guarded<std::filesystem::path> config_path;
  Guarded<std::string> cmdcenter_key;          // empty: not configured
  Guarded<std::string> capabilities_read_key;  // empty: not configured
  std::vector<TenantProfile> tenant_profiles;  // fixed at construction
};

// Whether every start puts the built-in base in the place of `base`: one on
// 127.0.0.1 or localhost, from an old settings file or the environment. A
// base on [::1] is kept: a start against this machine's own service names it.
bool replaced_at_start(std::string_view base);

// The base every start puts in the place of the saved one, from a non-empty
// ORVIK_DESKTOP_API_BASE (after the rule above); nothing without one.
std::optional<std::string> start_base();

// Never fails: whatever cannot be read falls back to its default.
std::shared_ptr<BridgeState> init_bridge_state(const AppContext& context);

// The registered state; any thread after setup, the caller locks what it uses.
BridgeState& bridge_state(App& app);

// The folder of config.json, where the key files and trusted-origins.txt live.
std::filesystem::path settings_folder(BridgeState& state);

}  // namespace orvik
