#pragma once
// The one trusted execution profile of a tenant.
#include <string_view>

#include "core/result.h"
#include "settings/bridge_state.h"

namespace orvik {

// A copy of the profile whose tenant equals `tenant` byte for byte; a
// PERMISSION_DENIED text when there is none or more than one.
Result<TenantProfile> resolve_tenant_profile(const BridgeState& state, std::string_view tenant);

}  // namespace orvik
