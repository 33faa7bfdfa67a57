// notify_show: a system notification, when the settings allow one.
#include "contract/notify_handlers.h"

#include "app/app.h"
#include "core/error_text.h"
#include "notify/desktop_notification.h"
#include "settings/audit.h"
#include "settings/bridge_state.h"

namespace orvik {

Reply handlers::notify_show(App& app, const contract::NotifyShowArgs& args) {
  const std::string& title = args.title;
  const std::string& body = args.body;
  // Empty only: a single blank is text.
  if (title.empty() || body.empty()) return error_text(ErrorCode::ArgsInvalid, "title/body 必填");
  bool enabled = bridge_state(app).config.with([](const AppConfig& c) { return c.notifications_enabled; });
  if (!enabled) {
    write_audit(app, "api_summary", "通知开关关闭，本次未发送系统通知");
    return nlohmann::json(nullptr);
  }
  auto shown = show_desktop_notification(app.context().main_window.title, title, body);
  if (!shown) return fail(shown.error());
  return nlohmann::json(nullptr);
}

}  // namespace orvik
