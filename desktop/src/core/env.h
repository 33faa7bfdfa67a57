#pragma once
#include <optional>
#include <string>

namespace orvik {

// The value of an environment variable; nothing when it is unset or does not
// hold valid UTF-8 (such a value counts as unset).
std::optional<std::string> env_text(const char* name);

}  // namespace orvik
