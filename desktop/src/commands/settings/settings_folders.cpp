/*
 * Works out the settings and audit folders for an application identifier. Each base is resolved on
 * its own, so one can stay "." while the other is found.
 */
#include "commands/settings/settings_folders.h"

#include "core/env.h"

namespace orvik {

SettingsFolders settings_folders(std::string_view identifier) {
  SettingsFolders folders{".", "."};
  if (auto roaming = xdg_base("XDG_CONFIG_HOME", ".config")) folders.settings = *roaming / identifier;
  if (auto local = xdg_base("XDG_DATA_HOME", ".local/share")) folders.audit = *local / identifier / "logs";
  return folders;
}

}  // namespace orvik
