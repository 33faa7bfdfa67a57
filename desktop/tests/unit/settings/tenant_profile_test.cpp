// The tenant profile lookup.
#include <gtest/gtest.h>

#include "settings/tenant_profile.h"

namespace orvik {
namespace {

TEST(TenantProfile, ExactlyOneProfileOfTheTenant) {
  BridgeState state;
  // The two "dup" entries are identical in every field, yet still count as two: the lookup refuses
  // instead of merging them.
  state.tenant_profiles = {{"acme", "svc-1", "g-1", {"read"}}, {"dup", "a", "g", {}}, {"dup", "a", "g", {}}};
  auto found = resolve_tenant_profile(state, "acme");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->subject, "svc-1");
  EXPECT_EQ(found->grant_id, "g-1");
  EXPECT_EQ(found->scopes, std::vector<std::string>{"read"});
  // Tenant names match exactly, with no trimming or case folding, and the refusal repeats the name
  // as it was given, blanks included.
  for (const char* near_miss : {"ACME", " acme", "acme ", ""}) {
    EXPECT_EQ(resolve_tenant_profile(state, near_miss).error(),
              "PERMISSION_DENIED: state 无租户 " + std::string(near_miss) +
                  " 的可信执行 profile（A-I7 profiles）——拒绝执行，不猜测");
  }
  EXPECT_EQ(resolve_tenant_profile(state, "dup").error(),
            "PERMISSION_DENIED: 租户 dup 匹配到 2 个 profile（多义）——拒绝执行，需 A 修正 state");
}

}  // namespace
}  // namespace orvik
