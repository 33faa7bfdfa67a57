#include "shell/console_application.h"

namespace orvik::shell {

namespace {

constexpr auto kFlags = G_APPLICATION_HANDLES_COMMAND_LINE;

}  // namespace

ConsoleApplication::ConsoleApplication(const std::string& identifier) : identifier_(identifier) {
  // The window's class (WM_CLASS, and the Wayland application id) is the
  // application's identifier, which its desktop entry is named after: docks
  // group the window under that entry's icon.
  g_set_prgname(identifier.c_str());
  application_ = gtk_application_new(identifier.c_str(), kFlags);
  g_signal_connect(application_, "command-line", G_CALLBACK(on_command_line), this);
  g_signal_connect(application_, "activate", G_CALLBACK(on_activate), this);
}

ConsoleApplication::~ConsoleApplication() { g_object_unref(application_); }

bool ConsoleApplication::open_display() {
  if (!gtk_init_check(nullptr, nullptr)) return false;
  // After the start of GTK, which sets the class from the program name, capitalised.
  gdk_set_program_class(identifier_.c_str());
  return true;
}

std::optional<int> ConsoleApplication::hand_over(int argc, char** argv, bool display) {
  GApplication* application = G_APPLICATION(application_);
  if (!display) {
    // Only a launcher of the running console; without a bus at all GLib
    // would take it for the console itself.
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus == nullptr) return std::nullopt;
    g_application_set_flags(application, static_cast<GApplicationFlags>(kFlags | G_APPLICATION_IS_LAUNCHER));
    const bool running = g_application_register(application, nullptr, nullptr);
    g_object_unref(bus);
    if (!running) return std::nullopt;
  } else if (!g_application_register(application, nullptr, nullptr)) {
    // The bus would not give the name, or what holds it is no console: this
    // start runs on its own rather than not at all.
    g_application_set_flags(application, static_cast<GApplicationFlags>(kFlags | G_APPLICATION_NON_UNIQUE));
    (void)g_application_register(application, nullptr, nullptr);
  }
  if (!g_application_get_is_remote(application)) return std::nullopt;
  // Returns once the running console has taken the start.
  (void)g_application_run(application, argc, argv);
  return 0;
}

void ConsoleApplication::run() {
  GApplication* application = G_APPLICATION(application_);
  // The console runs until it quits, window or not (hidden to the tray).
  g_application_hold(application);
  // The program reads no arguments of its own.
  char* arguments[] = {const_cast<char*>(g_get_prgname()), nullptr};
  (void)g_application_run(application, 1, arguments);
}

void ConsoleApplication::quit() { g_application_quit(g_application_get_default()); }

int ConsoleApplication::on_command_line(GApplication*, GApplicationCommandLine* line, gpointer self) {
  // This start's own command line: the console is already running.
  if (!g_application_command_line_get_is_remote(line)) return 0;
  auto* console = static_cast<ConsoleApplication*>(self);
  gchar** argv = g_application_command_line_get_arguments(line, nullptr);
  std::vector<std::string> args(argv, argv + g_strv_length(argv));
  g_strfreev(argv);
  // Any caller on the bus may leave the folder out.
  const gchar* cwd = g_application_command_line_get_cwd(line);
  if (console->second_start_) console->second_start_(args, cwd != nullptr ? cwd : "");
  return 0;
}

void ConsoleApplication::on_activate(GApplication*, gpointer self) {
  auto* console = static_cast<ConsoleApplication*>(self);
  if (console->second_start_) console->second_start_({}, "");
}

}  // namespace orvik::shell
