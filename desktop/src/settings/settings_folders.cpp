#include "settings/settings_folders.h"

#include "core/env.h"

namespace orvik {

SettingsFolders settings_folders(std::string_view identifier) {
  SettingsFolders folders{".", "."};
  if (auto roaming = xdg_base("XDG_CONFIG_HOME", ".config")) folders.settings = *roaming / identifier;
  if (auto local = xdg_base("XDG_DATA_HOME", ".local/share")) folders.audit = *local / identifier / "logs";
  return folders;
}

std::filesystem::path extra_avatar_folder(const std::filesystem::path& settings_folder) {
  return (settings_folder.empty() ? std::filesystem::path(".") : settings_folder) / "avatars-extra";
}

}  // namespace orvik
