#pragma once
// A throw-away HOME with its own XDG folders, so tests never touch the
// developer's settings, keys or logs.
#include <filesystem>
#include <map>
#include <string>

namespace orvik::test {

class TempHome {
 public:
  TempHome();
  ~TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path config_home() const { return root_ / ".config"; }
  std::filesystem::path data_home() const { return root_ / ".local" / "share"; }
  std::filesystem::path tmp() const { return root_ / "tmp"; }

  // HOME, XDG_CONFIG_HOME, XDG_DATA_HOME and TMPDIR pointing inside root().
  std::map<std::string, std::string> env() const;

 private:
  std::filesystem::path root_;
};

}  // namespace orvik::test
