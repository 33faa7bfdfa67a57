#include "app/app.h"
#include "contract/update_handlers.h"
#include "core/error_text.h"
#include "settings/audit.h"
#include "sidecar/kill_sidecar_tree.h"
#include "update/update_state.h"
#include "update/updater.h"

namespace orvik {

Reply handlers::update_install(App& app) {
  std::optional<PendingUpdate> update;
  {
    // Taken out for good: a failed install never puts it back.
    UpdateState& state = update_state(app);
    std::lock_guard lock(state.mutex);
    update.swap(state.pending);
  }
  if (!update) return error_text(ErrorCode::ArgsInvalid, "没有待安装的更新（请先 update_check）");

  kill_sidecar_tree(app);
  write_audit(app, "intent", "update_install → 用户点击更新（下载+校验+安装）");
  const std::string version = update->version;
  auto installed = download_and_install(*update);
  if (!installed) {
    write_audit(app, "api_summary", "update_install 失败: " + installed.error());
    return error_text(ErrorCode::Runtime, "安装失败: " + installed.error());
  }
  write_audit(app, "api_summary", "update_install " + version + " 完成，安装器重启");
  // The installer replaces this program and starts the new version.
  app.desktop().exit(0);
  return nlohmann::json{{"started", true}, {"version", version}};
}

}  // namespace orvik
