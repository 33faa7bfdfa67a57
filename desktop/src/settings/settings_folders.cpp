/*
 * Joins the XDG base folders with the application identifier to place the settings, the audit logs
 * and the extra avatars.
 */
#include "settings/settings_folders.h"

#include "core/env.h"

namespace orvik {

std::optional<std::filesystem::path> data_folder(std::string_view identifier) {
  auto local = xdg_base("XDG_DATA_HOME", ".local/share");
  if (!local) return std::nullopt;
  return *local / identifier;
}

SettingsFolders settings_folders(std::string_view identifier) {
  SettingsFolders folders{".", "."};
  if (auto roaming = xdg_base("XDG_CONFIG_HOME", ".config")) folders.settings = *roaming / identifier;
  // Each base resolves separately, so one folder can stay "." while the other is real; a base of
  // /d and identifier "x" give /d/x/logs.
  if (auto data = data_folder(identifier)) folders.audit = *data / "logs";
  return folders;
}

std::filesystem::path extra_avatar_folder(const std::filesystem::path& settings_folder) {
  return (settings_folder.empty() ? std::filesystem::path(".") : settings_folder) / "avatars-extra";
}

}  // namespace orvik
