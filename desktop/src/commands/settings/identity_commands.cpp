#include "commands/settings/identity_commands.h"

#include <unistd.h>

#include "commands/settings/audit.h"
#include "commands/settings/bridge_state.h"
#include "commands/settings/identity.h"
#include "commands/settings/identity_purpose.h"
#include "core/error_text.h"
#include "core/private_files.h"
#include "core/utf8.h"

namespace orvik {

using nlohmann::json;

namespace {

constexpr std::size_t kMinKeyBytes = 8;
constexpr std::size_t kMaxKeyBytes = 512;

// IdentityStatus: whether each key is configured, in its declared order.
nlohmann::ordered_json identity_status_value(BridgeState& state) {
  IdentityPresence presence = identity_presence(state);
  return {{"cmdcenter", presence.cmdcenter}, {"capabilities_read", presence.capabilities_read}};
}

Reply identity_status(Invocation& in) { return identity_status_value(bridge_state(in.app)); }

Reply identity_set_key(Invocation& in) {
  std::string purpose_arg = in.args.string("purpose");
  std::string key_arg = in.args.string("key");
  std::string_view purpose = trim(purpose_arg);
  std::string_view key = trim(key_arg);
  if (key.size() < kMinKeyBytes || key.size() > kMaxKeyBytes)
    return error_text(ErrorCode::ArgsInvalid, "Key 长度需在 8~512 字符之间");
  if (key.find_first_of(std::string_view("\n\r\0", 3)) != std::string_view::npos)
    return error_text(ErrorCode::ArgsInvalid, "Key 不能包含换行或控制字符");

  BridgeState& state = bridge_state(in.app);
  auto path = identity_key_path(state, purpose);
  if (!path) return std::move(path).take_error();
  if (Status written = replace_file_contents(*path, key); !written)
    return error_text(ErrorCode::Runtime, "写入身份文件失败: " + written.error());
  (state.*(find_identity_purpose(purpose)->key)).set(std::string(key));
  write_audit(in.app, "authz", "identity_set_key 已保存设备身份（用途 " + std::string(purpose) + "；内容不入日志）");
  return identity_status_value(state);
}

Reply identity_clear_key(Invocation& in) {
  std::string purpose_arg = in.args.string("purpose");
  std::string_view purpose = trim(purpose_arg);
  BridgeState& state = bridge_state(in.app);
  auto path = identity_key_path(state, purpose);
  if (!path) return std::move(path).take_error();
  ::unlink(path->c_str());  // a file only; any failure is ignored
  (state.*(find_identity_purpose(purpose)->key)).set(std::string());
  write_audit(in.app, "authz", "identity_clear_key 已清除用户身份（用途 " + std::string(purpose) + "）");
  return identity_status_value(state);
}

}  // namespace

std::vector<CommandSpec> identity_commands() {
  return {
      {"identity_status", CommandKind::Sync, false, identity_status},
      {"identity_set_key", CommandKind::Sync, false, identity_set_key},
      {"identity_clear_key", CommandKind::Sync, false, identity_clear_key},
  };
}

}  // namespace orvik
