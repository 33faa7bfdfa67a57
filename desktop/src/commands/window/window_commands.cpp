// win_set_theme, win_minimize_to_tray and dialog_pick_file: the main
// window's title, hiding it to the tray, and the open-file dialog.
#include "contract/window_handlers.h"

#include "app/app.h"
#include "core/error_text.h"
#include "core/utf8.h"

namespace orvik {

namespace {

using nlohmann::json;

constexpr std::string_view kMain = "main";

}  // namespace

Reply handlers::win_set_theme(App& app, const contract::WinSetThemeArgs& args) {
  const std::string& theme = args.theme;
  if (theme != "dark" && theme != "light") return error_text(ErrorCode::ArgsInvalid, "theme 非法");
  DesktopPort& desktop = app.desktop();
  if (!desktop.has_window(kMain)) return json(nullptr);
  Status set = desktop.set_title(kMain, "orvik 桌面指挥台（" + theme + "）");
  if (!set.ok()) return std::move(set).take_error();
  return json(nullptr);
}

// Hides whatever the minimizeToTray setting says; that one governs closing.
Reply handlers::win_minimize_to_tray(App& app) {
  DesktopPort& desktop = app.desktop();
  if (!desktop.has_window(kMain)) return json(nullptr);
  Status hidden = desktop.hide(kMain);
  if (!hidden.ok()) return std::move(hidden).take_error();
  return json(nullptr);
}

// Holds the window thread until the user answers: nothing else runs meanwhile.
Reply handlers::dialog_pick_file(App& app, const contract::DialogPickFileArgs& args) {
  const std::string& title = args.title;
  if (trim(title).empty()) return error_text(ErrorCode::ArgsInvalid, "title 必填");
  DesktopPort& desktop = app.desktop();
  if (!desktop.has_window(kMain)) return error_text(ErrorCode::Runtime, "主窗口不存在");
  auto picked = desktop.pick_file(title);
  if (!picked.ok()) return error_text(ErrorCode::Runtime, picked.error());
  if (!*picked) return json(nullptr);
  return json(lossy_utf8(**picked));
}

}  // namespace orvik
