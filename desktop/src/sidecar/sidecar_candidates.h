#pragma once
// Where the console looks for the local agent's executable, in order.
#include <filesystem>
#include <optional>
#include <vector>

namespace orvik {

inline constexpr const char* kAgentExecutable = "yaskel_server";

// The "sidecar" folder of the resource folder (an empty path when that is
// unknown, so the first place is relative to the working folder), then three
// places of the development tree `development` (the desktop program's
// source folder on the build machine).
std::vector<std::filesystem::path> sidecar_candidates(const std::optional<std::filesystem::path>& resource_folder,
                                                      const std::filesystem::path& development);

// The same for this build: the resource folder is the running executable's
// folder, the development folder the one it was built from.
std::vector<std::filesystem::path> default_sidecar_candidates();

}  // namespace orvik
