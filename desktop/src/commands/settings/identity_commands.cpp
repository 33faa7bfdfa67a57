// identity_status, identity_set_key, identity_clear_key. Their results say
// only whether a key is configured; key texts never leave through them, nor
// reach an audit line or an error text.
#include "contract/settings_handlers.h"

#include <unistd.h>

#include "core/error_text.h"
#include "core/private_files.h"
#include "core/utf8.h"
#include "settings/audit.h"
#include "settings/bridge_state.h"
#include "settings/identity.h"
#include "settings/identity_purpose.h"

namespace orvik {

using nlohmann::json;

namespace {

// Both limits count bytes of the trimmed key, not characters: a key of three 3-byte characters has
// 9 bytes and passes the lower one.
constexpr std::size_t kMinKeyBytes = 8;
constexpr std::size_t kMaxKeyBytes = 512;

// IdentityStatus: whether each key is configured, in its declared order.
nlohmann::ordered_json identity_status_value(BridgeState& state) {
  IdentityPresence presence = identity_presence(state);
  return {{"cmdcenter", presence.cmdcenter}, {"capabilities_read", presence.capabilities_read}};
}

}  // namespace

Reply handlers::identity_status(App& app) { return identity_status_value(bridge_state(app)); }

// Stores a key in two places, the purpose's file and the shared state. All checks on the text come
// first, then the purpose is resolved, then the file is written, and the state changes last.
Reply handlers::identity_set_key(App& app, const contract::IdentitySetKeyArgs& args) {
  const std::string& purpose_arg = args.purpose;
  const std::string& key_arg = args.key;
  std::string_view purpose = trim(purpose_arg);
  std::string_view key = trim(key_arg);
  if (key.size() < kMinKeyBytes || key.size() > kMaxKeyBytes)
    return error_text(ErrorCode::ArgsInvalid, "Key 长度需在 8~512 字符之间");
  // The length 3 is given because the literal holds a NUL; without it the view would end there and
  // a NUL in the key would go unnoticed. Line breaks at the ends are already trimmed, so this
  // concerns those inside the key.
  if (key.find_first_of(std::string_view("\n\r\0", 3)) != std::string_view::npos)
    return error_text(ErrorCode::ArgsInvalid, "Key 不能包含换行或控制字符");

  BridgeState& state = bridge_state(app);
  // An error here ends the command before find_identity_purpose is dereferenced below, which
  // counts on the purpose being a known one.
  auto path = identity_key_path(state, purpose);
  if (!path) return std::move(path).take_error();
  // The file goes first: when writing fails, the key in the running state stays as it was.
  if (Status written = replace_file_contents(*path, key); !written)
    return error_text(ErrorCode::Runtime, "写入身份文件失败: " + written.error());
  (state.*(find_identity_purpose(purpose)->key)).set(std::string(key));
  write_audit(app, "authz", "identity_set_key 已保存设备身份（用途 " + std::string(purpose) + "；内容不入日志）");
  return identity_status_value(state);
}

// Undoes identity_set_key for one purpose. Clearing a purpose that has no key file succeeds like
// any other, since the result of the removal is not looked at.
Reply handlers::identity_clear_key(App& app, const contract::IdentityClearKeyArgs& args) {
  const std::string& purpose_arg = args.purpose;
  std::string_view purpose = trim(purpose_arg);
  BridgeState& state = bridge_state(app);
  auto path = identity_key_path(state, purpose);
  if (!path) return std::move(path).take_error();
  ::unlink(path->c_str());  // a file only; any failure is ignored
  (state.*(find_identity_purpose(purpose)->key)).set(std::string());
  write_audit(app, "authz", "identity_clear_key 已清除用户身份（用途 " + std::string(purpose) + "）");
  // Read again after the change, so the reply already shows it.
  return identity_status_value(state);
}

}  // namespace orvik
