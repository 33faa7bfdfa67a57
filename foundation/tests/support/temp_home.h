#pragma once
// A throw-away HOME with its own XDG folders, so tests never touch the
// developer's settings, keys or logs.
#include <filesystem>
#include <map>
#include <string>

#include "support/temp_dir.h"

namespace orvik::test {

class TempHome {
 public:
  TempHome();

  const std::filesystem::path& root() const { return root_.path(); }
  std::filesystem::path config_home() const { return root() / ".config"; }
  std::filesystem::path data_home() const { return root() / ".local" / "share"; }
  std::filesystem::path tmp() const { return root() / "tmp"; }

  // HOME, XDG_CONFIG_HOME, XDG_DATA_HOME and TMPDIR pointing inside root().
  std::map<std::string, std::string> env() const;

 private:
  TempDir root_;
};

}  // namespace orvik::test
