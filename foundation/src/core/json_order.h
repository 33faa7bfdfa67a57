#pragma once
// A value with keys in ascending order (nlohmann::json) as a value that keeps
// the order its keys were added in (nlohmann::ordered_json, what replies
// carry): the same keys in the same order, its texts moved rather than copied.
#include <nlohmann/json.hpp>

namespace orvik {

nlohmann::ordered_json to_ordered_json(nlohmann::json&& value);

}  // namespace orvik
