/*
 * Converts policy modes to names and back; policy_name alone holds the spellings, so parsing and
 * listing cannot drift from it.
 */
#include "local_agent/policy.h"

namespace orvik::agent {

namespace {
constexpr PolicyMode kModes[] = {PolicyMode::strict, PolicyMode::guarded, PolicyMode::open};
}

std::string_view policy_name(PolicyMode mode) {
  switch (mode) {
    case PolicyMode::strict: return "strict";
    case PolicyMode::guarded: return "guarded";
    case PolicyMode::open: return "open";
  }
  // Reached only by a value outside the enum.
  return "guarded";
}

std::optional<PolicyMode> policy_from_name(std::string_view name) {
  for (PolicyMode mode : kModes) {
    // Exact, case-sensitive match.
    if (policy_name(mode) == name) return mode;
  }
  return std::nullopt;
}

std::vector<std::string> policy_names() {
  std::vector<std::string> names;
  for (PolicyMode mode : kModes) names.emplace_back(policy_name(mode));
  return names;
}

}  // namespace orvik::agent
