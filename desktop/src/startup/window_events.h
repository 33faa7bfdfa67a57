#pragma once
// The tray menu, the main window's events, a second start of the program and
// the end asked for from outside. All run on the window thread and never
// fail: a window operation that fails is skipped and the handler goes on.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvik {

class App;
class Streams;

enum class MainWindowEventKind {
  Resized,  // every size change, minimising and restoring included
  Moved,
  CloseRequested,
  Destroyed,
  FocusChanged,
  // The page's document is gone, told once for each: a new document
  // replaced it (a reload), or its web process ended without being asked to
  // (a crash, its memory limit), after which the shell loads the page again.
  PageEnded,
};

struct MainWindowEvent {
  MainWindowEventKind kind;
  // Resized: whether the window is now minimised; nothing when the window
  // could not tell.
  std::optional<bool> minimized = std::nullopt;
  // CloseRequested: keeps the window open.
  std::function<void()> prevent_close = nullptr;
};

// "show" and "quit" of the tray menu; any other id does nothing.
void on_tray_menu(App& app, std::string_view item_id);

// The end of the tray's "quit": the subscriptions closed, the agent's tree
// stopped, the program ended with 0. Also the answer to SIGTERM, SIGINT and
// SIGHUP (a logout, `kill`, a closed terminal).
void quit_console(App& app);

// The hook on window "main": holds its own reference to the streams.
void on_main_window_event(App& app, Streams& streams, const MainWindowEvent& event);

// The running instance's answer to a second start; `args` and `cwd` are not used.
void on_second_instance(App& app, const std::vector<std::string>& args, const std::string& cwd);

// The page notice after a size change.
std::string minimize_notice_script(bool minimized);

}  // namespace orvik
