#include "shell/avatar_folder.h"

#include "app/app.h"
#include "commands/settings/avatar_extra.h"
#include "commands/settings/bridge_state.h"

namespace orvik::shell {

std::filesystem::path avatar_folder(App& app) {
  return extra_avatar_folder(bridge_state(app).config_path.get().parent_path());
}

}  // namespace orvik::shell
