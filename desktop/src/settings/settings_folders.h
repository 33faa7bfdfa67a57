#pragma once
// Where the settings subsystem keeps its files, under the XDG folders of
// the application identifier.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>

namespace orvik {

struct SettingsFolders {
  // $XDG_CONFIG_HOME (default ~/.config) / identifier: config.json, the
  // trusted origins, the key files and avatars-extra.
  std::filesystem::path settings;
  // $XDG_DATA_HOME (default ~/.local/share) / identifier / logs.
  std::filesystem::path audit;
};

// How much of one settings source (config.json, trusted-origins.txt, a key
// file, the dev-environment state) is read at start; a larger file, like
// anything but a regular file, is skipped as a missing one is.
inline constexpr std::size_t kSettingsFileCap = 1 << 20;

// $XDG_DATA_HOME (default ~/.local/share) / identifier: the audit folder's
// parent and the page's browser storage; nothing when unresolvable.
std::optional<std::filesystem::path> data_folder(std::string_view identifier);

// A base folder that cannot be resolved gives "." for that folder.
SettingsFolders settings_folders(std::string_view identifier);

// "avatars-extra" in the settings folder ("." when that is unknown); the
// page may load the files directly inside it.
std::filesystem::path extra_avatar_folder(const std::filesystem::path& settings_folder);

}  // namespace orvik
