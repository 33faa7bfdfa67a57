#pragma once
// The console's settings environment for tests: a TempHome, and none of the
// ORVIK_DESKTOP_ variables of the developer's shell leaking in.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/cmd_runner.h"
#include "support/temp_home.h"
#include "support/text_files.h"

namespace orvik::test {

// The variables the settings subsystem reads at start.
extern const std::vector<std::string> kSettingsVariables;

// orvik-cmd options: `home`'s folders, the settings variables unset, then `env`.
CmdOptions settings_cmd_options(const TempHome& home, std::map<std::string, std::string> env = {});

// The folders orvik-cmd uses under `home`.
std::filesystem::path settings_folder(const TempHome& home);
// The console's data folder: the audit folder's parent, and the page's storage.
std::filesystem::path data_folder_of(const TempHome& home);
std::filesystem::path audit_file(const TempHome& home);

// Every line of the audit file, parsed; a line that is not JSON fails the test.
std::vector<nlohmann::json> audit_lines(const TempHome& home);

// Sets the process environment like settings_cmd_options for in-process
// tests, and restores it when it goes.
class ScopedSettingsEnv {
 public:
  ScopedSettingsEnv(const TempHome& home, std::map<std::string, std::string> env = {});
  ~ScopedSettingsEnv();
  ScopedSettingsEnv(const ScopedSettingsEnv&) = delete;
  ScopedSettingsEnv& operator=(const ScopedSettingsEnv&) = delete;

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace orvik::test
