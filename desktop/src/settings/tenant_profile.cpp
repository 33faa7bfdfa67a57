/*
 * Looks up a tenant's execution profile by exact name and refuses, with the reason as text, unless
 * exactly one matches.
 */
#include "settings/tenant_profile.h"

#include <string>
#include <vector>

#include "core/error_text.h"

namespace orvik {

Result<TenantProfile> resolve_tenant_profile(const BridgeState& state, std::string_view tenant) {
  // tenant_profiles is fixed at construction: read without a lock.
  std::vector<const TenantProfile*> matches;
  // The scan goes on after a hit, because a second match must turn the result into a refusal; the
  // pointers refer into `state` and are used only within this call.
  for (const auto& profile : state.tenant_profiles)
    if (profile.tenant == tenant) matches.push_back(&profile);
  const std::string name(tenant);
  if (matches.empty())
    return error_text(ErrorCode::PermissionDenied,
                      "state 无租户 " + name + " 的可信执行 profile（A-I7 profiles）——拒绝执行，不猜测");
  if (matches.size() > 1)
    return error_text(ErrorCode::PermissionDenied, "租户 " + name + " 匹配到 " + std::to_string(matches.size()) +
                                                       " 个 profile（多义）——拒绝执行，需 A 修正 state");
  return *matches.front();
}

}  // namespace orvik
