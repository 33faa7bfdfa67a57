#pragma once
// The driven console and its local agent laid out as the build of a checkout
// somewhere else (under /tmp, under a folder others may write to), for a
// console that looks for its agent beside itself:
//   <root>/build/default/desktop/orvik-desktop-driven
//   <root>/build/default/desktop/sidecar/yaskel_server
#include <filesystem>

namespace orvik::test {

// The console's path there. Each file is a hard link to the build's when
// the file system allows one, else a copy; `root` is made as needed, with
// the permissions a fresh folder gets.
std::filesystem::path placed_console(const std::filesystem::path& root);

}  // namespace orvik::test
