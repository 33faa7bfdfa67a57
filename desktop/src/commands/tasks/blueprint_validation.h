#pragma once
// Shape check of a blueprint document before blueprint_save sends it.
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace orvik {

// Lower-case ASCII letters, digits, "-", "." and "_"; 1 to 120 bytes.
bool is_capability_key(std::string_view text);

// Lower-case ASCII letters, digits, "_" and "-", first a letter or digit; 1 to 64 bytes.
bool is_step_slug(std::string_view text);

// The first fault as an ARGS_INVALID text.
Status validate_blueprint(const nlohmann::json& payload);

}  // namespace orvik
