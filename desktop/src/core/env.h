#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace orvik {

// The value of an environment variable; nothing when it is unset or does not
// hold valid UTF-8 (such a value counts as unset).
std::optional<std::string> env_text(const char* name);

// The XDG base folder named by `variable` (used only when absolute), else
// HOME joined with `fallback`; nothing when neither is set.
std::optional<std::filesystem::path> xdg_base(const char* variable, const char* fallback);

}  // namespace orvik
