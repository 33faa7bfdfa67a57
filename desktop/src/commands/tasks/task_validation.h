#pragma once
// Checks of the task commands' arguments and the intents they build.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace orvik {

// The submit intent ("kind": "submit_goal") from the trimmed goal and the
// page's options, or the first fault as an ARGS_INVALID text.
Result<nlohmann::json> validate_task_submit(const std::string& goal, const std::vector<std::string>& grant_refs,
                                            const std::optional<nlohmann::json>& inputs,
                                            const std::optional<nlohmann::json>& capability, bool background,
                                            const std::optional<std::string>& prepared_id);

// An object whose "name" is a string of at least one byte.
bool is_named_capability(const nlohmann::json& capability);

}  // namespace orvik
