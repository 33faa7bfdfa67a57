/*
 * Looks for a newer version and, when there is one, parks it in the shared UpdateState for a later
 * install, then notifies the user, writes the audit line and answers the page. Nothing is
 * installed here.
 */
#include "app/app.h"
#include "contract/update_handlers.h"
#include "core/error_text.h"
#include "notify/desktop_notification.h"
#include "settings/audit.h"
#include "update/update_state.h"
#include "update/updater.h"

namespace orvik {

Reply handlers::update_check(App& app) {
  const AppContext& context = app.context();
  auto updater = build_updater(context.updater, context.version);
  if (!updater) return error_text(ErrorCode::Runtime, "updater 不可用: " + updater.error());
  auto found = check_for_update(*updater);
  if (!found) return error_text(ErrorCode::Offline, "更新检查失败: " + found.error());
  // A failed check has returned above; an empty optional inside a good result means that no update
  // was found.
  if (!found->has_value()) return nlohmann::json{{"available", false}, {"current", context.version}};

  PendingUpdate& update = **found;
  // These copies come first because the update is moved into the state below, while the notice,
  // audit line and reply still need them.
  std::string version = update.version;
  std::string notes = update.notes.value_or("");
  std::string current = update.current_version;
  {
    UpdateState& state = update_state(app);
    std::lock_guard lock(state.mutex);
    state.pending = std::move(update);
  }
  // Shown whatever the notification switch says; a failure changes nothing.
  (void)show_desktop_notification(
      context.main_window.title, "orvik 桌面指挥台 · 发现新版本",
      "新版本 " + version + " 已就绪——点击应用顶部的「点击更新」完成安装并重启（当前 " + current + "）。");
  write_audit(app, "api_summary", "update_check → 新版本 " + version + "（待用户点击安装）");
  return nlohmann::json{{"available", true}, {"current", current}, {"notes", notes}, {"version", version}};
}

}  // namespace orvik
