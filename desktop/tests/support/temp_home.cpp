/*
 * Creates a unique home folder with the subfolders that env() names, and removes the whole tree on
 * destruction.
 */
#include "support/temp_home.h"

#include <stdlib.h>

#include <stdexcept>
#include <string>

namespace orvik::test {

TempHome::TempHome() {
  std::string pattern = (std::filesystem::temp_directory_path() / "orvik-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
  // These paths derive from root_, so it must be set first.
  std::filesystem::create_directories(config_home());
  std::filesystem::create_directories(data_home());
  std::filesystem::create_directories(tmp());
}

TempHome::~TempHome() {
  std::error_code ec;
  std::filesystem::remove_all(root_, ec);
}

// Only returns the values; applying them to a process is the caller's part.
std::map<std::string, std::string> TempHome::env() const {
  return {{"HOME", root_.string()},
          {"XDG_CONFIG_HOME", config_home().string()},
          {"XDG_DATA_HOME", data_home().string()},
          {"TMPDIR", tmp().string()}};
}

}  // namespace orvik::test
