/*
 * Starts the console, runs its main loop and ends the process. The application context comes
 * first, since the identifier in it is needed to offer this start to a console already running;
 * the window, app, dispatcher and page bridge are created only when that offer is not taken. The
 * page is loaded last, once what answers its calls is in place. A start that fails returns
 * kStartFailure, one handed over returns the status it was given, and a full run exits the process
 * without returning to the caller.
 */
#include "shell/run.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>

#include "app/app.h"
#include "app/console_log.h"
#include "commands/dispatcher.h"
#include "shell/app_origin.h"
#include "shell/avatar_folder.h"
#include "shell/console_application.h"
#include "shell/dialog_language.h"
#include "shell/embedded_assets.h"
#include "shell/gtk_desktop.h"
#include "shell/machine_drawing.h"
#include "shell/main_window.h"
#include "shell/page_bridge.h"
#include "shell/page_downloads.h"
#include "shell/page_storage.h"
#include "shell/scheme_handlers.h"
#include "shell/setup.h"
#include "shell/web_memory.h"
#include "startup/build_context.h"
#include "startup/command_table.h"
#include "startup/setup_steps.h"
#include "startup/window_events.h"

namespace orvik::shell {

namespace {

constexpr int kStartFailure = 101;
// The error text in context_on_thread names this size too; change both together.
constexpr size_t kContextStack = 8u * 1024 * 1024;

// An empty context means the build failed, and error then holds the exception's text.
struct ContextJob {
  std::optional<AppContext> context;
  std::string error;
};

// Thread entry: an exception leaving it would terminate the process, so its text is carried back
// in the job instead.
void* build_context(void* job) {
  auto* out = static_cast<ContextJob*>(job);
  try {
    out->context = app_context();
  } catch (const std::exception& e) {
    out->error = e.what();
  }
  return nullptr;
}

// Returns the exit status so that a caller can report and return in one statement.
int fatal(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
  return kStartFailure;
}

// The application context is built on a thread of its own with a large stack.
std::optional<AppContext> context_on_thread(int& failure) {
  // The thread writes into this local, so it must be joined before the job is read or goes out of
  // scope.
  ContextJob job;
  pthread_attr_t attr;
  pthread_t thread;
  if (pthread_attr_init(&attr) != 0 || pthread_attr_setstacksize(&attr, kContextStack) != 0 ||
      pthread_create(&thread, &attr, build_context, &job) != 0) {
    failure = fatal("unable to create thread with 8MiB stack");
    return std::nullopt;
  }
  pthread_setname_np(thread, "gen-app-context");
  pthread_attr_destroy(&attr);
  pthread_join(thread, nullptr);
  if (!job.context) failure = fatal("orvik desktop 启动失败: 应用上下文无法生成: " + job.error);
  return std::move(job.context);
}

GdkPixbuf* decode_icon(std::span<const unsigned char> png) {
  if (png.empty()) return nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (loader == nullptr) return nullptr;
  GdkPixbuf* icon = nullptr;
  if (gdk_pixbuf_loader_write(loader, png.data(), png.size(), nullptr) && gdk_pixbuf_loader_close(loader, nullptr)) {
    icon = gdk_pixbuf_loader_get_pixbuf(loader);
    // The loader owns the pixbuf; without a reference of our own it would go with the loader
    // below.
    if (icon != nullptr) g_object_ref(icon);
  }
  g_object_unref(loader);
  return icon;
}

gboolean on_stop_signal(gpointer app) {
  quit_console(*static_cast<App*>(app));
  // Keeps the source installed, so a later signal is handled as well.
  return G_SOURCE_CONTINUE;
}

}  // namespace

int run(int argc, char** argv, std::vector<CommandSpec> extra_commands, WebViewHook on_web_view,
        ContextHook edit_context) {
  install_console_log();
  // Before any thread of GLib's reads the environment.
  const MachineDrawing drawing = machine_drawing(kDriFolder);
  prepare_drawing(drawing);
  int failure = 0;
  std::optional<AppContext> context = context_on_thread(failure);
  if (!context) return failure;
  // The hook's changes must come before the identifier is read for the application below.
  if (edit_context) edit_context(*context);

  ConsoleApplication application(context->identifier);
  // The locale as GTK would set it, and GTK's own words in Chinese where it names no language.
  gtk_disable_setlocale();
  prepare_dialog_language();
  const bool display = application.open_display();
  // Handed over to the running console, before any window.
  if (std::optional<int> handed = application.hand_over(argc, argv, display)) return *handed;
  // Checked only after hand_over, so a start without a display can still be offered to the running
  // console.
  if (!display) return fatal("orvik desktop 启动失败: 无法连接图形显示（gtk_init_check）");

  std::span<const unsigned char> icon_png = embedded_icon_png();
  GdkPixbuf* icon = decode_icon(icon_png);
  if (icon != nullptr) gtk_window_set_default_icon(icon);

  Runtime runtime;
  GtkDesktop desktop;
  // The update commands build their own updater from the context; there is no
  // separate component among the states.
  SharedStates states = make_shared_states(*context);
  // The context is moved into the app here; from now on it is read through app.context().
  App app(std::move(*context), desktop, runtime, std::move(states));

  WebKitWebsiteDataManager* page_data = page_website_data(app);
  WebKitWebContext* web_context = new_web_context(page_data);
  g_object_unref(page_data);
  SchemeSettings schemes{app.context().content_security_policy, [&app] { return avatar_folder(app); }};
  register_schemes(web_context, schemes);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  MainWindow window(app.context().main_window, web_context, content, icon, desktop);
  // It keeps references to desktop and app, as the bridge below does, so both must be declared
  // earlier to be destroyed later on an early return.
  PageDownloads downloads(web_context, desktop, app);

  // Without a decoded icon setup is not run at all, and the start fails with status 101.
  Status ready = icon == nullptr ? Status(fail("无默认图标")) : setup(app, window, icon_png);
  if (!ready.ok()) return fatal("Failed to setup app: " + ready.error());

  std::vector<CommandSpec> commands = command_table();
  for (auto& spec : extra_commands) commands.push_back(std::move(spec));
  Dispatcher dispatcher(app, std::move(commands));
  // Must exist before the page loads: it adds the script injected at document start and registers
  // the handlers that script is given.
  PageBridge bridge(content, dispatcher, desktop, app.context(), drawing);
  application.on_second_start(
      [&app](const std::vector<std::string>& args, const std::string& cwd) { on_second_instance(app, args, cwd); });
  // On the main loop, as the tray's "quit" runs.
  for (int stop_signal : {SIGTERM, SIGINT, SIGHUP}) g_unix_signal_add(stop_signal, on_stop_signal, &app);

  // The hook gets the web view before this function loads the page into it.
  if (on_web_view) on_web_view(desktop.view());
  window.load(app_url(app.context().main_window.page));
  window.present();
  application.run();

  // Worker and stream threads may still be running; end without unwinding them.
  std::fflush(nullptr);
  // Runs no destructors or atexit handlers and need not write out buffered streams, hence the
  // flush before it.
  std::_Exit(desktop.exit_code());
}

}  // namespace orvik::shell
