#pragma once
// Opening a file that lies directly inside an allowed folder: the canonical
// path must sit in the folder itself (no subfolder), and no symbolic link may
// lead out of it.
#include <filesystem>
#include <optional>

namespace orvik::shell {

// An open, read-only descriptor of a regular file, or nothing when the
// request lies outside `folder` or cannot be opened.
std::optional<int> open_confined_file(const std::filesystem::path& folder, const std::filesystem::path& requested);

}  // namespace orvik::shell
