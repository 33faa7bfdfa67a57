#include "shell/avatar_folder.h"

#include "commands/bridge_state.h"
#include "commands/settings_folders.h"
#include "lib/app.h"

namespace orvik::shell {

std::filesystem::path avatar_folder(App& app) {
  std::filesystem::path settings;
  if (app.states().has<BridgeState>()) settings = app.states().get<BridgeState>().config_path.get().parent_path();
  if (settings.empty()) settings = settings_folders(app.context().identifier).settings;
  return settings / "avatars-extra";
}

}  // namespace orvik::shell
