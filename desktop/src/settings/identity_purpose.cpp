/*
 * Ties each purpose name to its key field and refusal wording, in one table searched by name.
 */
#include "settings/identity_purpose.h"

#include <array>

namespace orvik {

namespace {

const std::array<IdentityPurpose, 2> kPurposes = {{
    {"cmdcenter", &BridgeState::cmdcenter_key, "cmdcenter（快照/事件/任务命令）"},
    {"capabilities_read", &BridgeState::capabilities_read_key, "capabilities_read（目录/计划预览）"},
}};

}  // namespace

// The result points into the constant table, so callers need not free it.
const IdentityPurpose* find_identity_purpose(std::string_view name) {
  for (const auto& purpose : kPurposes)
    if (purpose.name == name) return &purpose;
  return nullptr;
}

}  // namespace orvik
