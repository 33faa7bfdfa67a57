/*
 * Connects the app to its main window and tray: window events go to on_main_window_event() and
 * menu choices to on_tray_menu().
 */
#include "shell/setup.h"

#include "app/app.h"
#include "shell/main_window.h"
#include "shell/tray.h"
#include "startup/setup_steps.h"
#include "startup/window_events.h"
#include "streams/streams.h"

namespace orvik::shell {

Status setup(App& app, MainWindow& window, std::span<const unsigned char> icon_png) {
  apply_diagnostic_hash(app);
  if (app.desktop().has_window("main")) {
    // Both callbacks refer to `app`, which must outlive them; `held` is captured once and serves
    // each event.
    window.set_hook(
        [&app, held = streams(app)](const MainWindowEvent& event) { on_main_window_event(app, *held, event); });
  }
  return build_tray(TraySpec{
      "main-tray",
      "orvik 桌面指挥台",
      icon_png,
      {{"show", "显示 orvik 桌面指挥台"}, {"quit", "退出（清理订阅）"}},
      [&app](std::string_view item) { on_tray_menu(app, item); },
  });
}

}  // namespace orvik::shell
