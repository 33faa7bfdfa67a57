#include "shell/avatar_folder.h"

#include "app/app.h"
#include "commands/settings/avatar_extra.h"
#include "commands/settings/bridge_state.h"
#include "commands/settings/settings_folders.h"

namespace orvik::shell {

std::filesystem::path avatar_folder(App& app) {
  // Before setup has built the command state, the folder is where it will be.
  if (!app.states().has<BridgeState>()) return extra_avatar_folder(settings_folders(app.context().identifier).settings);
  return extra_avatar_folder(app.states().get<BridgeState>().config_path.get().parent_path());
}

}  // namespace orvik::shell
