#include "commands/settings/settings_folders.h"

#include <optional>

#include "core/env.h"

namespace orvik {

namespace {

// The XDG base folder named by `variable` (used only when absolute), else
// HOME joined with `fallback`.
std::optional<std::filesystem::path> xdg_base(const char* variable, const char* fallback) {
  if (auto value = env_text(variable); value && !value->empty() && value->front() == '/') return *value;
  if (auto home = env_text("HOME"); home && !home->empty()) return std::filesystem::path(*home) / fallback;
  return std::nullopt;
}

}  // namespace

SettingsFolders settings_folders(std::string_view identifier) {
  SettingsFolders folders{".", "."};
  if (auto roaming = xdg_base("XDG_CONFIG_HOME", ".config")) folders.settings = *roaming / identifier;
  if (auto local = xdg_base("XDG_DATA_HOME", ".local/share")) folders.audit = *local / identifier / "logs";
  return folders;
}

}  // namespace orvik
