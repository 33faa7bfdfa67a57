#pragma once
// The console as a GtkApplication on its identifier, which also names the
// program and the class of its windows: one console per session bus. A later
// start hands its arguments and working folder over to the running console
// on the bus and ends before any window, as does a launcher's activation of
// the identifier. Without a session bus every start runs as its own console.
#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvik::shell {

class ConsoleApplication {
 public:
  // A later start's arguments and working folder, or an activation's (none).
  using SecondStart = std::function<void(const std::vector<std::string>& args, const std::string& cwd)>;

  explicit ConsoleApplication(const std::string& identifier);
  ~ConsoleApplication();
  ConsoleApplication(const ConsoleApplication&) = delete;
  ConsoleApplication& operator=(const ConsoleApplication&) = delete;

  // GTK's start on the display; false when there is none.
  bool open_display();

  // The exit code of a start that handed itself over to the running console;
  // nothing when this start is the console. A start without a display only
  // hands over: nothing when no console runs to take it.
  std::optional<int> hand_over(int argc, char** argv, bool display);

  // Later starts and activations, from now on (before, there is no window to
  // bring forward).
  void on_second_start(SecondStart handler) { second_start_ = std::move(handler); }

  // The main loop, until the console quits (quit below).
  void run();

  // Ends run(); from the main thread.
  static void quit();

 private:
  static int on_command_line(GApplication*, GApplicationCommandLine* line, gpointer self);
  static void on_activate(GApplication*, gpointer self);

  std::string identifier_;
  GtkApplication* application_;
  SecondStart second_start_;
};

}  // namespace orvik::shell
