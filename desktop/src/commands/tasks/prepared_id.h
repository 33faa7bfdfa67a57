#pragma once
#include <string>

#include <nlohmann/json.hpp>

#include "core/json_members.h"

namespace orvik {

// The preparation id of a prepare reply: `prepared_id` when the reply holds
// that key (a non-string shows as "?"), else `plan_id`, else "?".
inline std::string prepared_id_of(const nlohmann::json& reply) {
  if (reply.is_object() && reply.contains("prepared_id")) return string_member_or(reply, "prepared_id", "?");
  return string_member_or(reply, "plan_id", "?");
}

}  // namespace orvik
