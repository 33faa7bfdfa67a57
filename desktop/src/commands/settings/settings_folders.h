#pragma once
// Where the settings subsystem keeps its files, under the XDG folders of
// the application identifier.
#include <filesystem>
#include <string_view>

namespace orvik {

struct SettingsFolders {
  // $XDG_CONFIG_HOME (default ~/.config) / identifier: config.json, the
  // trusted origins, the key files and avatars-extra.
  std::filesystem::path settings;
  // $XDG_DATA_HOME (default ~/.local/share) / identifier / logs.
  std::filesystem::path audit;
};

// A base folder that cannot be resolved gives "." for that folder.
SettingsFolders settings_folders(std::string_view identifier);

}  // namespace orvik
