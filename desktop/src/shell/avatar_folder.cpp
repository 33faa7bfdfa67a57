/*
 * Derives the avatar folder from the settings file's path, so it follows wherever that file lies.
 */
#include "shell/avatar_folder.h"

#include "app/app.h"
#include "settings/bridge_state.h"
#include "settings/settings_folders.h"

namespace orvik::shell {

std::filesystem::path avatar_folder(App& app) {
  return extra_avatar_folder(bridge_state(app).config_path.get().parent_path());
}

}  // namespace orvik::shell
