#pragma once
#include <filesystem>

namespace orvik {
class App;
}

namespace orvik::shell {

// The extra-avatar folder: "avatars-extra" beside the settings file.
std::filesystem::path avatar_folder(App& app);

}  // namespace orvik::shell
