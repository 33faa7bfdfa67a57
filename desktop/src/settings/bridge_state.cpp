#include "settings/bridge_state.h"

#include <optional>

#include "app/app.h"
#include "core/env.h"
#include "core/private_files.h"
#include "settings/app_config.h"
#include "settings/devenv_state.h"
#include "settings/key_file.h"
#include "settings/settings_folders.h"
#include "settings/trusted_origin.h"
#include "settings/trusted_origins_file.h"

namespace orvik {

namespace {

std::optional<std::string> non_empty_env(const char* name) {
  auto value = env_text(name);
  if (!value || value->empty()) return std::nullopt;
  return value;
}

// The settings from config.json, or the defaults; then the start-time
// replacements of the base and the tenant, in that order.
AppConfig load_config(const std::filesystem::path& config_path, const std::optional<DevEnvState>& devenv) {
  std::optional<AppConfig> from_file;
  if (auto text = read_whole_file(config_path, kSettingsFileCap))
    if (auto parsed = parse_app_config(*text)) from_file = std::move(parsed).value();
  AppConfig config;
  if (from_file) {
    config = std::move(*from_file);
  } else if (auto base = env_text("ORVIK_DESKTOP_API_BASE")) {
    config.api_base_url = *base;  // even when empty
  }
  if (auto base = start_base()) config.api_base_url = *base;
  if (replaced_at_start(config.api_base_url)) config.api_base_url = ORVIK_BUILTIN_API_BASE;
  if (devenv && devenv->tenant) config.tenant_id = *devenv->tenant;
  return config;
}

struct Keys {
  std::string cmdcenter;
  std::string capabilities_read;
};

// First source that yields a non-empty key wins: the explicit key file, the
// dev-environment key file, the test key (cmdcenter only), the settings
// folder's key file.
Keys load_keys(const std::filesystem::path& settings_folder, const std::optional<DevEnvState>& devenv) {
  Keys keys;
  if (auto path = non_empty_env("ORVIK_DESKTOP_KEY_FILE_CMDCENTER")) keys.cmdcenter = read_key_file(*path);
  if (auto path = non_empty_env("ORVIK_DESKTOP_KEY_FILE_CAPABILITIES_READ"))
    keys.capabilities_read = read_key_file(*path);
  if (devenv) {
    if (keys.cmdcenter.empty() && devenv->cmdcenter_key_file)
      keys.cmdcenter = read_key_file(*devenv->cmdcenter_key_file);
    if (keys.capabilities_read.empty() && devenv->capabilities_read_key_file)
      keys.capabilities_read = read_key_file(*devenv->capabilities_read_key_file);
  }
  if (keys.cmdcenter.empty()) {
    if (auto test_key = non_empty_env("ORVIK_DESKTOP_TEST_KEY")) {
      keys.cmdcenter = *test_key;  // exactly as given, blanks included
    } else if (auto path = env_text("ORVIK_DESKTOP_TEST_KEY_FILE")) {
      keys.cmdcenter = read_key_file(*path);
    }
  }
  if (keys.cmdcenter.empty()) keys.cmdcenter = read_key_file(settings_folder / "cmdcenter.key");
  if (keys.capabilities_read.empty()) keys.capabilities_read = read_key_file(settings_folder / "capabilities_read.key");
  return keys;
}

}  // namespace

// Judged by the base's host, so a remote base whose name or query merely
// holds those words stays.
bool replaced_at_start(std::string_view base) {
  auto host = loopback_host(base);
  return host && *host != "[::1]";
}

std::optional<std::string> start_base() {
  auto base = non_empty_env("ORVIK_DESKTOP_API_BASE");
  if (base && replaced_at_start(*base)) return ORVIK_BUILTIN_API_BASE;
  return base;
}

BridgeState& bridge_state(App& app) { return app.states().get<BridgeState>(); }

std::filesystem::path settings_folder(BridgeState& state) {
  std::filesystem::path folder = state.config_path.get().parent_path();
  return folder.empty() ? std::filesystem::path(".") : folder;
}

std::shared_ptr<BridgeState> init_bridge_state(const AppContext& context) {
  SettingsFolders folders = settings_folders(context.identifier);
  create_private_folders(folders.audit);
  create_private_folders(folders.settings);
  const std::filesystem::path config_path = folders.settings / "config.json";

  std::optional<DevEnvState> devenv;
  if (auto path = env_text("ORVIK_DESKTOP_DEVENV_STATE")) devenv = load_devenv_state(*path);

  AppConfig config = load_config(config_path, devenv);
  std::vector<std::string> origins;
  if (auto text = read_utf8_file(folders.settings / kTrustedOriginsFileName, kSettingsFileCap))
    origins = parse_trusted_origins(*text);
  // The shell serves the files directly inside this folder to the page.
  create_private_folders(extra_avatar_folder(folders.settings));
  Keys keys = load_keys(folders.settings, devenv);

  auto state = std::make_shared<BridgeState>();
  state->config.set(std::move(config));
  state->audit_path.set(folders.audit / "orvik-desktop-audit.jsonl");
  state->trusted_origins.set(std::move(origins));
  state->config_path.set(config_path);
  state->cmdcenter_key.set(std::move(keys.cmdcenter));
  state->capabilities_read_key.set(std::move(keys.capabilities_read));
  if (devenv) state->tenant_profiles = std::move(devenv->profiles);
  return state;
}

}  // namespace orvik
