#pragma once
#include <filesystem>
#include <vector>

#include "commands/command.h"

namespace orvik {

// "avatars-extra" in the settings folder ("." when that is unknown); the
// page may load the files directly inside it.
std::filesystem::path extra_avatar_folder(const std::filesystem::path& settings_folder);

// avatar_extra_list: the .vrm files directly inside the settings folder's
// "avatars-extra", sorted by name.
std::vector<CommandSpec> avatar_extra_commands();

}  // namespace orvik
