/*
 * Prepares the same isolated settings environment in two ways: as options for a separate orvik-cmd
 * process, and as a scoped change to this process's own variables. It also finds the folders under
 * a TempHome and reads back the audit log.
 */
#include "support/settings_env.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <optional>

#include "build_settings.h"

namespace orvik::test {

using nlohmann::json;

// Both ways of preparing the environment clear this list, so a variable missing from it keeps the
// developer's value in tests.
const std::vector<std::string> kSettingsVariables = {
    "ORVIK_DESKTOP_API_BASE",           "ORVIK_DESKTOP_DEVENV_STATE",
    "ORVIK_DESKTOP_KEY_FILE_CMDCENTER", "ORVIK_DESKTOP_KEY_FILE_CAPABILITIES_READ",
    "ORVIK_DESKTOP_TEST_KEY",           "ORVIK_DESKTOP_TEST_KEY_FILE",
    "ORVIK_DESKTOP_ALLOWED_LOCAL_PORTS"};

CmdOptions settings_cmd_options(const TempHome& home, std::map<std::string, std::string> env) {
  CmdOptions options;
  options.flags = {"--linger", "1"};
  options.unset_env = kSettingsVariables;
  options.env = home.env();
  // Written last, so a test's own value replaces one from home.
  for (auto& [k, v] : env) options.env[k] = v;
  return options;
}

std::filesystem::path settings_folder(const TempHome& home) { return home.config_home() / ORVIK_APP_IDENTIFIER; }

std::filesystem::path data_folder_of(const TempHome& home) { return home.data_home() / ORVIK_APP_IDENTIFIER; }

std::filesystem::path audit_file(const TempHome& home) {
  return data_folder_of(home) / "logs" / "orvik-desktop-audit.jsonl";
}

std::vector<json> audit_lines(const TempHome& home) {
  std::vector<json> out;
  std::ifstream in(audit_file(home));
  for (std::string line; std::getline(in, line);) {
    // Parsing without exceptions lets a bad line fail the test and still take its place in the
    // result. A missing file gives an empty list.
    json parsed = json::parse(line, nullptr, false);
    EXPECT_FALSE(parsed.is_discarded()) << line;
    out.push_back(parsed);
  }
  return out;
}

ScopedSettingsEnv::ScopedSettingsEnv(const TempHome& home, std::map<std::string, std::string> env) {
  // Later layers win: unset, then home, then env. An absent value means the variable is to be
  // removed.
  std::map<std::string, std::optional<std::string>> wanted;
  for (const auto& name : kSettingsVariables) wanted[name] = std::nullopt;
  for (const auto& [k, v] : home.env()) wanted[k] = v;
  for (const auto& [k, v] : env) wanted[k] = v;
  for (const auto& [name, value] : wanted) {
    const char* old = ::getenv(name.c_str());
    // Copied before the change below, which may invalidate the pointer from getenv.
    saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
}

ScopedSettingsEnv::~ScopedSettingsEnv() {
  for (const auto& [name, value] : saved_) {
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
}

}  // namespace orvik::test
