#pragma once
#include <filesystem>

namespace orvik {

// "avatars-extra" in the settings folder ("." when that is unknown); the
// page may load the files directly inside it.
std::filesystem::path extra_avatar_folder(const std::filesystem::path& settings_folder);

}  // namespace orvik
