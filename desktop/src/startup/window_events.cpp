#include "startup/window_events.h"

#include <system_error>

#include "app/app.h"
#include "app/log_line.h"
#include "settings/bridge_state.h"
#include "sidecar/kill_sidecar_tree.h"
#include "streams/streams.h"

namespace orvik {

namespace {

constexpr std::string_view kMain = "main";

void clean_up(App& app, Streams& streams) {
  streams.of(StreamKindId::NeuralEvents)->remove_all();
  kill_sidecar_tree(app);
}

// The streams a page opened end with it: no page is left to take their
// frames, and the page loaded again knows none of their handles. The local
// agent is the console's, not the page's, and goes on.
void end_page_streams(Streams& streams) { streams.remove_all(); }

bool minimize_to_tray(App& app) {
  try {
    return bridge_state(app).config.with([](const AppConfig& config) { return config.minimize_to_tray; });
  } catch (const std::system_error&) {
    return false;  // an unusable settings lock counts as off
  }
}

}  // namespace

std::string minimize_notice_script(bool minimized) {
  return std::string("window.dispatchEvent(new CustomEvent('orvik:native-minimize',{detail:{minimized:") +
         (minimized ? "true" : "false") + "}}))";
}

void on_tray_menu(App& app, std::string_view item_id) {
  DesktopPort& desktop = app.desktop();
  if (item_id == "show") {
    if (!desktop.has_window(kMain)) return;
    (void)desktop.show(kMain);
    (void)desktop.unminimize(kMain);
    (void)desktop.focus(kMain);
  } else if (item_id == "quit") {
    quit_console(app);
  }
}

void quit_console(App& app) {
  clean_up(app, *streams(app));
  app.desktop().exit(0);
}

void on_main_window_event(App& app, Streams& streams, const MainWindowEvent& event) {
  DesktopPort& desktop = app.desktop();
  switch (event.kind) {
    case MainWindowEventKind::Resized:
      if (!desktop.has_window(kMain)) return;
      (void)desktop.eval_script(kMain, minimize_notice_script(event.minimized.value_or(false)));
      return;
    case MainWindowEventKind::CloseRequested:
      if (!minimize_to_tray(app)) return;
      if (event.prevent_close) event.prevent_close();
      if (desktop.has_window(kMain)) (void)desktop.hide(kMain);
      return;
    case MainWindowEventKind::Destroyed: clean_up(app, streams); return;
    case MainWindowEventKind::PageEnded: end_page_streams(streams); return;
    default: return;
  }
}

void on_second_instance(App& app, const std::vector<std::string>&, const std::string&) {
  DesktopPort& desktop = app.desktop();
  if (!desktop.has_window(kMain)) return;
  (void)desktop.unminimize(kMain);
  (void)desktop.show(kMain);
  (void)desktop.focus(kMain);
  log_line(app, "single-instance: 第二实例已拦截，已有主窗已唤起聚焦");
}

}  // namespace orvik
