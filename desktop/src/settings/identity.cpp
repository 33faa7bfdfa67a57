/*
 * Resolves a purpose name through the purpose table to its key in the shared state or to its key
 * file's path, and reports which keys are set.
 */
#include "settings/identity.h"

#include <mutex>

#include "core/error_text.h"
#include "settings/bridge_state.h"
#include "settings/identity_purpose.h"

namespace orvik {

Result<std::string> require_identity(App& app, std::string_view purpose) {
  const IdentityPurpose* known = find_identity_purpose(purpose);
  // The member pointer picks the key field. An unknown purpose gives an empty key and so meets the
  // same refusal as an unset one.
  std::string key = known ? (bridge_state(app).*(known->key)).get() : std::string();
  if (!key.empty()) return key;
  return error_text(
      ErrorCode::PermissionDenied,
      "未配置 " + std::string(known ? known->description : "未知用途") +
          " 身份——到「桌面能力」页的「服务连接」粘贴设备 Key 即可（企业受管环境由启动器注入，无需手工配置）");
}

Result<std::filesystem::path> identity_key_path(BridgeState& state, std::string_view purpose) {
  const IdentityPurpose* known = find_identity_purpose(purpose);
  if (known == nullptr) return error_text(ErrorCode::ArgsInvalid, "未知身份用途 " + std::string(purpose));
  return settings_folder(state) / (std::string(known->name) + ".key");
}

IdentityPresence identity_presence(BridgeState& state) {
  // Both locks are held together so that the two flags describe one moment.
  std::lock_guard outer(state.cmdcenter_key.mutex());
  std::lock_guard inner(state.capabilities_read_key.mutex());
  return {!state.cmdcenter_key.unguarded().empty(), !state.capabilities_read_key.unguarded().empty()};
}

}  // namespace orvik
