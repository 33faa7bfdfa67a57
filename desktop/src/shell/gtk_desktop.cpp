/*
 * Carries out the command layer's window operations with GTK and WebKitGTK calls. Events and
 * frames posted from any thread go into the main loop queue, whose batches pass to the event
 * channel that the page fetches from; each queue pass also arms the heap trim. attach() supplies
 * the window and view, and detach() forgets them, after which the calls that take a window label
 * fail. Scripts are held until the first page commits. File dialogs run a nested main loop, so
 * queued work goes on while one is open.
 */
#include "shell/gtk_desktop.h"

#include <condition_variable>
#include <mutex>

#include "core/error_text.h"
#include "core/json_write.h"
#include "shell/console_application.h"

namespace orvik::shell {

namespace {

constexpr std::string_view kMain = "main";
const char* const kNoWindow = "window not found";
// Long enough for a burst of work (a turn, a reload) to end first.
constexpr std::chrono::seconds kHeapReturnAfter{10};

}  // namespace

// Must be built on the main thread: the id stored here is what on_main_thread() later compares
// with.
GtkDesktop::GtkDesktop()
    : main_thread_(std::this_thread::get_id()),
      heap_return_(g_main_context_default(), kHeapReturnAfter),
      queue_(
          g_main_context_default(),
          [this](std::string items, FramesTaken taken) { events_.offer(std::move(items), std::move(taken)); },
          [this] { heap_return_.after_work(); }, EventChannel::kAnswerBytes) {}

GtkDesktop::~GtkDesktop() = default;

void GtkDesktop::attach(GtkWindow* window, WebKitWebView* view) {
  window_ = window;
  view_ = view;
}

void GtkDesktop::detach() {
  window_ = nullptr;
  view_ = nullptr;
  events_.close();
}

// `committed_` is set first, so a script asked for from now on runs directly; the swap empties the
// list before any script runs, so none runs twice.
void GtkDesktop::page_committed() {
  committed_ = true;
  std::vector<std::string> scripts;
  scripts.swap(waiting_scripts_);
  for (const auto& script : scripts) run_script(script);
}

// The channel changes pages before the handler runs, so the handler already sees the new page
// number from page().
void GtkDesktop::page_ended() {
  events_.page_changed();
  if (page_ended_) page_ended_();
}

// No callback is given, so a script's result or exception is not reported: eval_script() answers
// done() once the script is handed over or held.
void GtkDesktop::run_script(const std::string& script) {
  if (view_ == nullptr) return;
  webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

// The payload becomes text on the calling thread, so the caller's JSON need not outlive the call.
void GtkDesktop::emit(std::string_view event, const nlohmann::json& payload) {
  queue_.post_event(event, json_text(payload));
}

void GtkDesktop::emit_frame(std::string_view event, std::shared_ptr<const std::string> payload_json,
                            std::shared_ptr<DeliveryWindow> window) {
  queue_.post_frame(event, std::move(payload_json), std::move(window));
}

// True for the one label "main", and only between attach() and detach(); this check keeps the
// calls below from passing GTK a null window.
bool GtkDesktop::has_window(std::string_view label) { return label == kMain && window_ != nullptr; }

Status GtkDesktop::eval_script(std::string_view label, std::string_view script) {
  if (!has_window(label)) return fail(kNoWindow);
  if (!committed_) {
    waiting_scripts_.emplace_back(script);
  } else {
    run_script(std::string(script));
  }
  return done();
}

Status GtkDesktop::set_title(std::string_view label, std::string_view title) {
  if (!has_window(label)) return fail(kNoWindow);
  // A string_view need not end in a NUL, which GTK's C string does need, hence the copy.
  gtk_window_set_title(window_, std::string(title).c_str());
  return done();
}

Status GtkDesktop::hide(std::string_view label) {
  if (!has_window(label)) return fail(kNoWindow);
  gtk_widget_hide(GTK_WIDGET(window_));
  return done();
}

Status GtkDesktop::show(std::string_view label) {
  if (!has_window(label)) return fail(kNoWindow);
  gtk_widget_show(GTK_WIDGET(window_));
  return done();
}

Status GtkDesktop::unminimize(std::string_view label) {
  if (!has_window(label)) return fail(kNoWindow);
  gtk_window_deiconify(window_);
  return done();
}

Status GtkDesktop::focus(std::string_view label) {
  if (!has_window(label)) return fail(kNoWindow);
  gtk_window_present(window_);
  return done();
}

Status GtkDesktop::minimize(std::string_view label) {
  if (!has_window(label)) return fail(kNoWindow);
  gtk_window_iconify(window_);
  return done();
}

// Main thread only. Gives a path, an empty optional when the user backs out, or a failure when the
// place chosen has no local path.
Result<std::optional<std::string>> GtkDesktop::run_file_dialog(GtkFileChooserAction action, std::string_view title,
                                                               std::string_view suggested_name,
                                                               const std::string& folder) {
  bool save = action == GTK_FILE_CHOOSER_ACTION_SAVE;
  GtkWidget* dialog =
      gtk_file_chooser_dialog_new(std::string(title).c_str(), window_, action, "取消", GTK_RESPONSE_CANCEL,
                                  save ? "保存" : "打开", GTK_RESPONSE_ACCEPT, nullptr);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  if (!folder.empty()) gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), folder.c_str());
  if (save) {
    gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(dialog), TRUE);
    if (!suggested_name.empty())
      gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), std::string(suggested_name).c_str());
  }
  // A count and not a flag: gtk_dialog_run spins the main loop, where a queued task may open a
  // second dialog. The depth then goes 1, 2, 1, 0, and modal_open() stays true until the outer one
  // ends.
  ++modal_depth_;
  gint response = gtk_dialog_run(GTK_DIALOG(dialog));
  --modal_depth_;
  Result<std::optional<std::string>> chosen = std::optional<std::string>();
  if (response == GTK_RESPONSE_ACCEPT) {
    if (char* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      chosen = std::optional<std::string>(path);
      g_free(path);
    } else {
      chosen = fail("所选位置不是本地文件");
    }
  }
  gtk_widget_destroy(dialog);
  // Runs after the dialog is destroyed and only at depth 0, so nested dialogs lead to one call,
  // after the outermost.
  if (modal_depth_ == 0 && modal_closed_) modal_closed_();
  return chosen;
}

Result<std::optional<std::string>> GtkDesktop::pick_file(std::string_view title) {
  if (window_ == nullptr) return fail("主窗口不存在");
  return run_file_dialog(GTK_FILE_CHOOSER_ACTION_OPEN, title, {});
}

Result<std::optional<std::string>> GtkDesktop::save_dialog_in(std::string_view title, std::string_view suggested_name,
                                                              const std::string& folder) {
  if (window_ == nullptr) return error_text(ErrorCode::Runtime, "主窗口不存在");
  auto chosen = run_file_dialog(GTK_FILE_CHOOSER_ACTION_SAVE, title.empty() ? "保存" : title, suggested_name, folder);
  if (!chosen.ok()) return error_text(ErrorCode::Runtime, chosen.error());
  return chosen;
}

// Any thread, but a worker blocks until the user has answered, so it must hold nothing the main
// loop needs meanwhile.
Result<std::optional<std::string>> GtkDesktop::save_dialog(std::string_view title, std::string_view suggested_name) {
  using Answer = Result<std::optional<std::string>>;
  if (on_main_thread()) return save_dialog_in(title, suggested_name, {});
  // From a worker: the dialog runs on the main loop while this thread waits.
  struct Wait {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<Answer> answer;
  };
  // Shared by both threads: the waiter may return while the task is still unlocking the mutex,
  // which must outlive that.
  auto wait = std::make_shared<Wait>();
  queue_.post_task([this, wait, title = std::string(title), name = std::string(suggested_name)] {
    // Now on the main thread, so this call takes the direct branch above.
    Answer answer = save_dialog(title, name);
    std::lock_guard lock(wait->mutex);
    wait->answer = std::move(answer);
    wait->changed.notify_all();
  });
  std::unique_lock lock(wait->mutex);
  // The outer optional tells "not answered yet" from an answer without a path; the check also
  // covers an answer that came before the wait began.
  wait->changed.wait(lock, [&] { return wait->answer.has_value(); });
  return std::move(*wait->answer);
}

void GtkDesktop::exit(int code) {
  // The update install ends the program from a worker: hand it to the loop.
  if (!on_main_thread()) return queue_.post_task([this, code] { exit(code); });
  // Stored before the loop is told to quit, so exit_code() is right once it has ended.
  exit_code_ = code;
  ConsoleApplication::quit();
}

}  // namespace orvik::shell
