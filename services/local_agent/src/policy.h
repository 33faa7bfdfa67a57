#pragma once
// Which steps of a run wait for the user's approval. A step that deletes
// waits in every mode.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvik::agent {

enum class PolicyMode {
  strict,   // every step after understanding the goal
  guarded,  // the delivery step only
  open,     // none
};

inline constexpr PolicyMode kDefaultPolicy = PolicyMode::guarded;

std::string_view policy_name(PolicyMode mode);
std::optional<PolicyMode> policy_from_name(std::string_view name);
std::vector<std::string> policy_names();

}  // namespace orvik::agent
