#include "contract/settings_handlers.h"

#include "core/error_text.h"
#include "core/private_files.h"
#include "settings/app_config.h"
#include "settings/audit.h"
#include "settings/bridge_state.h"
#include "settings/config_patch.h"

namespace orvik {

Reply handlers::app_get_config(App& app) { return app_config_to_value(bridge_state(app).config.get()); }

// Every check runs before anything changes; a refused patch changes nothing.
Reply handlers::app_set_config(App& app, const contract::AppSetConfigArgs& args) {
  auto patch = check_config_patch(args.patch);
  if (!patch) return std::move(patch).take_error();

  // Settings change on the window thread only, so the record read here is
  // the one the patch replaces.
  BridgeState& state = bridge_state(app);
  AppConfig applied = state.config.get();
  apply_config_patch(applied, *patch);
  auto text = app_config_to_pretty_json(applied);
  if (!text) return error_text(ErrorCode::Runtime, "配置序列化失败: " + text.error());
  // A file the next start cannot read would put every setting back to its
  // default; such a patch (a layout nested past the reader's cap, or too
  // large for a settings source) changes nothing.
  if (auto read_back = parse_app_config(*text); !read_back)
    return error_text(ErrorCode::ArgsInvalid, "配置将无法读回: " + read_back.error());
  state.config.set(applied);
  std::filesystem::path path = state.config_path.get();
  if (Status written = replace_file_contents(path, *text); !written) {
    write_audit(app, "error", "配置持久化写入失败: " + written.error());
    return error_text(ErrorCode::Runtime, "配置已应用但持久化失败: " + written.error());
  }
  write_audit(app, "authz", "app_set_config 已应用并持久化（字段白名单+类型严格校验通过）");
  return app_config_to_value(applied);
}

}  // namespace orvik
