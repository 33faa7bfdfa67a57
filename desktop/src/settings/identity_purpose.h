#pragma once
#include <string_view>

#include "core/guarded.h"
#include "settings/bridge_state.h"

namespace orvik {

// One identity purpose: its name, its key field and how a refusal names it.
struct IdentityPurpose {
  std::string_view name;
  Guarded<std::string> BridgeState::*key;
  std::string_view description;
};

// The purpose named exactly `name` (case matters), or nullptr.
const IdentityPurpose* find_identity_purpose(std::string_view name);

}  // namespace orvik
