/*
 * Lays out a private home under one temporary folder; root_ owns it all, so the paths in env()
 * hold only while the object lives.
 */
#include "support/temp_home.h"

namespace orvik::test {

TempHome::TempHome() : root_("orvik-test") {
  std::filesystem::create_directories(config_home());
  std::filesystem::create_directories(data_home());
  std::filesystem::create_directories(tmp());
}

std::map<std::string, std::string> TempHome::env() const {
  return {{"HOME", root().string()},
          {"XDG_CONFIG_HOME", config_home().string()},
          {"XDG_DATA_HOME", data_home().string()},
          {"TMPDIR", tmp().string()}};
}

}  // namespace orvik::test
