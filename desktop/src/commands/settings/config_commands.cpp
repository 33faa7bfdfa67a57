#include "commands/settings/config_commands.h"

#include "commands/settings/app_config.h"
#include "commands/settings/audit.h"
#include "commands/settings/bridge_state.h"
#include "commands/settings/config_patch.h"
#include "core/error_text.h"
#include "core/private_files.h"

namespace orvik {

namespace {

Reply app_get_config(Invocation& in) { return app_config_to_value(bridge_state(in.app).config.get()); }

// Every check runs before anything changes; a refused patch changes nothing.
Reply app_set_config(Invocation& in) {
  auto patch = check_config_patch(in.args.any_json("patch"));
  if (!patch) return std::move(patch).take_error();

  BridgeState& state = bridge_state(in.app);
  state.config.with([&](AppConfig& config) { apply_config_patch(config, *patch); });
  AppConfig applied = state.config.get();
  std::filesystem::path path = state.config_path.get();

  auto text = app_config_to_pretty_json(applied);
  if (!text) return error_text(ErrorCode::Runtime, "配置序列化失败: " + text.error());
  if (Status written = replace_file_contents(path, *text); !written) {
    write_audit(in.app, "error", "配置持久化写入失败: " + written.error());
    return error_text(ErrorCode::Runtime, "配置已应用但持久化失败: " + written.error());
  }
  write_audit(in.app, "authz", "app_set_config 已应用并持久化（字段白名单+类型严格校验通过）");
  return app_config_to_value(applied);
}

}  // namespace

std::vector<CommandSpec> config_commands() {
  return {
      {"app_get_config", CommandKind::Sync, false, app_get_config},
      {"app_set_config", CommandKind::Sync, false, app_set_config},
  };
}

}  // namespace orvik
