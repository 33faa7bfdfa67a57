/*
 * Builds the table of commands through which the page fetches its scenario, prints findings as
 * JSON lines on standard output, and acts on the GTK window, the tray menu and file dialogs.
 * Handlers that call GTK directly are Sync, while those that sleep, poll or wait for a dialog are
 * Async. A file dialog is answered by an emission hook that has to be installed before the dialog
 * appears; the hook passes a heap-allocated answer to callbacks, and the one that accepts the
 * dialog deletes it.
 */
#include "testpage/test_commands.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <chrono>
#include <mutex>
#include <thread>

#include "app/app.h"
#include "settings/bridge_state.h"
#include "sidecar/sidecar_state.h"
#include "startup/window_events.h"
#include "support/agent_processes.h"

namespace orvik::test {

namespace {

using nlohmann::json;

// `dump()` without indentation escapes line breaks inside strings, so one report is exactly one
// line. The lock keeps lines from different threads whole, and the flush lets a reader on a pipe
// see each line at once.
void print_line(const json& line) {
  static std::mutex mutex;
  std::string text = line.dump() + "\n";
  std::lock_guard lock(mutex);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

// Tells the console's window from dialogs by its direct child being a web view; null when there is
// none. A hidden window is still found, since GTK lists top-levels whether or not they are shown.
// The list is freed, but the windows in it are borrowed.
GtkWindow* main_window() {
  GtkWindow* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* it = windows; it != nullptr; it = it->next) {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(it->data));
    if (child != nullptr && WEBKIT_IS_WEB_VIEW(child)) found = GTK_WINDOW(it->data);
  }
  g_list_free(windows);
  return found;
}

// Without a window only `exists` is present, so a reader has to check it before the other keys.
json window_state() {
  GtkWindow* window = main_window();
  if (window == nullptr) return json{{"exists", false}};
  return json{{"exists", true},
              {"visible", gtk_widget_get_visible(GTK_WIDGET(window)) != 0},
              {"title", gtk_window_get_title(window)},
              {"uri", webkit_web_view_get_uri(WEBKIT_WEB_VIEW(gtk_bin_get_child(GTK_BIN(window))))}};
}

// Answers the next file dialog like a user: once the chooser shows the file
// chosen, clicks its accept button.
struct DialogAnswer {
  // Compared byte for byte with the name the chooser returns, so it has to be spelt the same way.
  std::string path;
  // Null until the dialog is mapped; from then on it holds a reference, which `accept_when_chosen`
  // releases.
  GtkFileChooser* chooser = nullptr;
};

// True once the dialog was accepted (and `answer` is gone).
bool accept_when_chosen(DialogAnswer* answer) {
  char* current = gtk_file_chooser_get_filename(answer->chooser);
  bool ready = current != nullptr && answer->path == current;
  g_free(current);
  // Not chosen yet: `answer` stays alive, and the next selection change or idle round tries again.
  if (!ready) return false;
  // Done before the click, so that no later selection change can call back with the deleted
  // `answer`. A save dialog has no such handler, and then this does nothing.
  g_signal_handlers_disconnect_by_data(answer->chooser, answer);
  GtkWidget* accept = gtk_dialog_get_widget_for_response(GTK_DIALOG(answer->chooser), GTK_RESPONSE_ACCEPT);
  g_object_unref(answer->chooser);
  if (accept != nullptr) gtk_button_clicked(GTK_BUTTON(accept));
  delete answer;
  return true;
}

// Runs for each widget mapped anywhere in the process, with the widget as the first parameter.
// Returning TRUE keeps the hook waiting; FALSE removes it.
gboolean on_map(GSignalInvocationHint*, guint, const GValue* params, gpointer data) {
  GObject* widget = static_cast<GObject*>(g_value_get_object(&params[0]));
  if (!GTK_IS_FILE_CHOOSER_DIALOG(widget)) return TRUE;
  auto* answer = static_cast<DialogAnswer*>(data);
  answer->chooser = GTK_FILE_CHOOSER(g_object_ref(widget));
  if (gtk_file_chooser_get_action(answer->chooser) == GTK_FILE_CHOOSER_ACTION_SAVE) {
    // A save dialog is answered by typing the name into its folder.
    std::filesystem::path target = answer->path;
    // For /tmp/a/saved.md the folder is /tmp/a and the name saved.md.
    gtk_file_chooser_set_current_folder(answer->chooser, target.parent_path().c_str());
    gtk_file_chooser_set_current_name(answer->chooser, target.filename().c_str());
    // The chooser loads its folder asynchronously and may not report the full path yet, so an idle
    // callback asks again until it does. It must stop after accepting, as `answer` is then
    // deleted.
    g_idle_add(
        +[](gpointer d) -> gboolean {
          return accept_when_chosen(static_cast<DialogAnswer*>(d)) ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
        },
        answer);
  } else {
    // Connected before the selection is made, so the change it causes cannot be missed.
    g_signal_connect_swapped(widget, "selection-changed", G_CALLBACK(+[](DialogAnswer* a) { accept_when_chosen(a); }),
                             answer);
    gtk_file_chooser_select_filename(answer->chooser, answer->path.c_str());
  }
  return FALSE;  // one dialog only
}

CommandSpec sync(std::string_view name, std::function<Reply(Invocation&)> body) {
  return CommandSpec{name, CommandKind::Sync, false, std::move(body)};
}

}  // namespace

std::vector<CommandSpec> window_test_commands() {
  std::vector<CommandSpec> commands;
  commands.push_back(sync("test_scenario", [](Invocation&) -> Reply {
    const char* text = std::getenv("ORVIK_TEST_SCENARIO");
    // Parsed with exceptions off: malformed text comes back as a discarded value and selects the
    // "idle" scenario.
    json scenario = json::parse(text ? text : "", nullptr, false);
    return scenario.is_discarded() ? json{{"name", "idle"}} : scenario;
  }));
  commands.push_back(sync("test_report", [](Invocation& in) -> Reply {
    // at_ns: the monotonic clock when the report arrived, for benchmarks
    auto at = std::chrono::steady_clock::now().time_since_epoch();
    // The time was taken before `print_line`, so waiting for the output lock does not count
    // towards it.
    print_line(json{{"report", in.args.string("name")},
                    {"value", in.args.any_json("value")},
                    {"at_ns", std::chrono::duration_cast<std::chrono::nanoseconds>(at).count()}});
    return json(nullptr);
  }));
  commands.push_back(sync("test_echo", [](Invocation& in) -> Reply { return in.args.any_json("value"); }));
  commands.push_back(CommandSpec{"test_async_echo", CommandKind::Async, false,
                                 [](Invocation& in) -> Reply { return in.args.any_json("value"); }});
  commands.push_back(CommandSpec{"test_emit_then_reply", CommandKind::Async, false, [](Invocation& in) -> Reply {
                                   std::uint64_t count = in.args.integer("count");
                                   // Every event is emitted before the reply is returned: a count
                                   // of 500 sends i = 0 to 499 and then replies 500, which lets
                                   // the page check both order and completeness.
                                   for (std::uint64_t i = 0; i < count; ++i) in.app.emit("test-evt", json{{"i", i}});
                                   return json(count);
                                 }});
  // After `delayMs` an event, then the reply.
  commands.push_back(CommandSpec{"test_reply_later", CommandKind::Async, false, [](Invocation& in) -> Reply {
                                   std::this_thread::sleep_for(std::chrono::milliseconds(in.args.integer("delayMs")));
                                   in.app.emit("test-late", json::object());
                                   return json("late");
                                 }});
  // 1, 2, 3 … for the process's life: which load of the page this is.
  commands.push_back(sync("test_load_count", [](Invocation&) -> Reply {
    // Static, so it outlives page reloads and restarts only with the process.
    static int loads = 0;
    return json(++loads);
  }));
  commands.push_back(sync("test_window", [](Invocation& in) -> Reply {
    std::string action = in.args.string("action");
    GtkWindow* window = main_window();
    if (action == "resize" && window != nullptr) gtk_window_resize(window, 1300, 850);
    // GTK delivers the close request later from the main loop, so the state returned below is
    // still that from before the close; ask again to see its effect. An unknown action only
    // queries the state.
    if (action == "close" && window != nullptr) gtk_window_close(window);
    return window_state();
  }));
  commands.push_back(sync("test_tray", [](Invocation& in) -> Reply {
    on_tray_menu(in.app, in.args.string("item"));
    return json(nullptr);
  }));
  commands.push_back(sync("test_set_minimize_to_tray", [](Invocation& in) -> Reply {
    bool value = in.args.optional_bool("value").value_or(false);
    // A missing value counts as false.
    bridge_state(in.app).config.with([value](AppConfig& config) { config.minimize_to_tray = value; });
    return json(nullptr);
  }));
  // The local agent the console started, with the members of its process
  // group, once its tree holds a worker (bounded wait).
  commands.push_back(CommandSpec{"test_agent_tree", CommandKind::Async, false, [](Invocation& in) -> Reply {
                                   // Only the pid is copied out, so the polling below does not run
                                   // inside `with`. -1 stands for no agent.
                                   pid_t leader = sidecar_state(in.app).child_process.with(
                                       [](const std::optional<AgentProcess>& p) { return p ? p->pid() : -1; });
                                   if (leader < 0) return fail("no agent started");
                                   std::vector<pid_t> group;
                                   // Two members mean the leader and at least one worker. The
                                   // first look is immediate, then up to 499 waits of 10 ms
                                   // follow, about 5 s. On timeout the smaller group is returned
                                   // rather than an error, leaving the verdict to the caller.
                                   for (int i = 0; i < 500 && group.size() < 2; ++i) {
                                     if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
                                     group = processes_in_group(leader);
                                   }
                                   return json{{"pid", leader}, {"group", group}};
                                 }});
  // The save dialog as the artifact save asks for it: from a thread other
  // than the window thread, which waits for the answer.
  commands.push_back(CommandSpec{"test_pick_save", CommandKind::Async, false, [](Invocation& in) -> Reply {
                                   auto chosen =
                                       in.app.desktop().save_dialog("保存产物", in.args.string("suggestedName"));
                                   if (!chosen.ok()) return fail(chosen.error());
                                   // A dialog that ended without a choice is no failure: it
                                   // replies null, while a chosen path replies as a string.
                                   return *chosen ? json(**chosen) : json(nullptr);
                                 }});
  commands.push_back(sync("test_answer_dialog", [](Invocation& in) -> Reply {
    auto* answer = new DialogAnswer{in.args.string("path")};
    // Each call answers one dialog. The hook gets no destroy callback, because `answer` has to
    // outlive it: the hook is gone once the dialog maps, but the callbacks still use `answer`
    // until the dialog is accepted.
    g_signal_add_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), 0, on_map, answer, nullptr);
    return json(nullptr);
  }));
  return commands;
}

}  // namespace orvik::test
