/*
 * Puts the driven console and its agent under a root, each through the same link-or-copy step.
 */
#include "support/placed_console.h"

#include <system_error>

namespace orvik::test {

namespace fs = std::filesystem;

namespace {

void place(const fs::path& from, const fs::path& to) {
  fs::create_directories(to.parent_path());
  std::error_code failed;
  // An existing target fails the link too, and copy_file then throws, so a root can be filled only
  // once.
  fs::create_hard_link(from, to, failed);
  if (failed) fs::copy_file(from, to);
}

}  // namespace

fs::path placed_console(const fs::path& root) {
  const fs::path built = ORVIK_DRIVEN_EXE;
  fs::path console = root / "build" / "default" / "desktop" / built.filename();
  place(built, console);
  place(ORVIK_AGENT_PATH, console.parent_path() / "sidecar" / "yaskel_server");
  return console;
}

}  // namespace orvik::test
