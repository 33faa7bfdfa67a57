#include "commands/notify/notify_commands.h"

#include "app/app.h"
#include "commands/settings/audit.h"
#include "commands/settings/bridge_state.h"
#include "core/error_text.h"
#include "notify/desktop_notification.h"

namespace orvik {

namespace {

Reply notify_show(Invocation& in) {
  std::string title = in.args.string("title");
  std::string body = in.args.string("body");
  // Empty only: a single blank is text.
  if (title.empty() || body.empty()) return error_text(ErrorCode::ArgsInvalid, "title/body 必填");
  bool enabled = bridge_state(in.app).config.with([](const AppConfig& c) { return c.notifications_enabled; });
  if (!enabled) {
    write_audit(in.app, "api_summary", "通知开关关闭，本次未发送系统通知");
    return nlohmann::json(nullptr);
  }
  auto shown = show_desktop_notification(in.app.context().main_window.title, title, body);
  if (!shown) return fail(shown.error());
  return nlohmann::json(nullptr);
}

}  // namespace

std::vector<CommandSpec> notify_commands() { return {{"notify_show", CommandKind::Async, false, notify_show}}; }

}  // namespace orvik
