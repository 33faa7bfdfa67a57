#include "shell/avatar_folder.h"

#include <cstdlib>

#include "commands/bridge_state.h"
#include "lib/app.h"

namespace orvik::shell {

namespace {

std::filesystem::path settings_folder(App& app) {
  if (app.states().has<BridgeState>()) {
    std::filesystem::path config = app.states().get<BridgeState>().config_path.get();
    if (!config.empty()) return config.parent_path();
  }
  const char* config_home = std::getenv("XDG_CONFIG_HOME");
  std::filesystem::path base;
  if (config_home != nullptr && *config_home != '\0') {
    base = config_home;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    base = std::filesystem::path(home) / ".config";
  }
  if (base.empty()) return {};
  return base / app.context().identifier;
}

}  // namespace

std::filesystem::path avatar_folder(App& app) {
  std::filesystem::path folder = settings_folder(app);
  return folder.empty() ? folder : folder / "avatars-extra";
}

}  // namespace orvik::shell
