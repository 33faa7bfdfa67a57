/*
 * Carries out a test's requests on the live window. A line from the channel reaches handle(),
 * which checks its arguments and picks the operation; the reply goes out through answer() or
 * refuse() under the request's id. Scripts and screenshots finish later, so a heap-allocated
 * Pending travels through their callbacks. Dialog operations search GTK's toplevel windows for the
 * open dialog, reply first, and press its button from a later turn of the main loop. Page loads
 * are tracked in loaded_, and requests that come too early queue in load_waiters_.
 */
#include "driver/driver.h"

#include <fcntl.h>
#include <gtk/gtk.h>
#include <stdlib.h>

#include <charconv>
#include <cstring>

#include "driver/pointer_input.h"
#include "driver/webgl_census.h"

namespace orvik::test {

using nlohmann::json;

namespace {

constexpr const char* kWindowGone = "the main window is gone";

// Takes over the error and frees it, so the caller must not use it afterwards. A null error, or
// one without a message, reads "unknown error".
std::string gerror_text(GError* error) {
  std::string text = error != nullptr && error->message != nullptr ? error->message : "unknown error";
  g_clear_error(&error);
  return text;
}

// The view's pixels and where they go, handed to a thread to encode.
struct PngJob {
  // Owned by the job and released in its destructor. A copy of the job would release it twice, so
  // it is passed only by pointer.
  cairo_surface_t* surface;
  std::string path;
  ~PngJob() { cairo_surface_destroy(surface); }
};

// Runs on a worker thread and so touches nothing but the job. The cairo status travels back as the
// task's integer, and on_png_written reads it on the thread that started the task.
void write_png(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto* job = static_cast<PngJob*>(data);
  g_task_return_int(task, cairo_surface_write_to_png(job->surface, job->path.c_str()));
}

}  // namespace

// One request waiting for WebKit: whom to answer, and for a screenshot where to write.
struct Driver::Pending {
  Driver* driver;
  json id;
  std::string path;
  // Filled when the snapshot arrives and sent only after the file is written, when the surface
  // already belongs to the PngJob.
  json size;
};

int take_driver_fd() {
  const char* text = std::getenv("ORVIK_DRIVER_FD");
  int fd = -1;
  if (text != nullptr) {
    // The whole text must be one number: "7" gives 7, while "7x" stops at the x and an empty text
    // fails to parse. The fcntl call then rejects a number that names no open descriptor.
    auto [end, ec] = std::from_chars(text, text + std::strlen(text), fd);
    if (ec != std::errc() || *end != '\0' || fd < 0 || ::fcntl(fd, F_GETFD) < 0) fd = -1;
  }
  ::unsetenv("ORVIK_DRIVER_FD");  // the console's children never hear of it
  return fd;
}

Driver::Driver(WebKitWebView* view, int fd)
    : view_(view),
      problems_(view),
      channel_(
          fd, [this](const std::string& line) { handle(line); },
          [] { g_application_quit(g_application_get_default()); }) {
  install_webgl_census(view_);
  take_pointer(GTK_WIDGET(view_));
  // GLib sets view_ to null when the view is destroyed, and handle() relies on that to refuse
  // requests instead of using a dead pointer.
  g_object_add_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
}

void Driver::answer(const json& id, const json& value) {
  // The indent of -1 keeps the reply on one line, and line breaks inside strings are escaped, so
  // one reply is one line. The replace handler matters for text that is not valid UTF-8, on which
  // dump() would otherwise throw.
  channel_.send(json{{"id", id}, {"ok", value}}.dump(-1, ' ', false, json::error_handler_t::replace));
}

void Driver::refuse(const json& id, const std::string& error) {
  channel_.send(json{{"id", id}, {"err", error}}.dump(-1, ' ', false, json::error_handler_t::replace));
}

void Driver::handle(const std::string& line) {
  // With exceptions off, malformed input yields a discarded value that is not an object, so it
  // falls into the refusal below with a null id.
  json request = json::parse(line, nullptr, false);
  if (!request.is_object() || !request.contains("op") || !request["op"].is_string()) {
    refuse(request.is_object() ? request.value("id", json()) : json(), "a request is a JSON object with an \"op\"");
    return;
  }
  json id = request.value("id", json());
  std::string op = request["op"];
  // Tested once for all operations, which is why the methods called below use view_ without
  // checking it.
  if (view_ == nullptr) {
    refuse(id, kWindowGone);
  } else if (op == "eval" && request.contains("script") && request["script"].is_string()) {
    eval(id, request["script"]);
  } else if (op == "screenshot" && request.contains("path") && request["path"].is_string()) {
    screenshot(id, request["path"]);
  } else if (op == "problems") {
    // The list goes out before it is cleared, so the test receives exactly the problems that are
    // dropped.
    answer(id, problems_.list());
    if (request.contains("clear") && request["clear"] == true) problems_.clear();
  } else if (op == "save_dialog") {
    save_dialog(id);
  } else if (op == "save_as" && request.contains("path") && request["path"].is_string()) {
    save_as(id, request["path"]);
  } else if (op == "save_cancel") {
    save_cancel(id);
  } else if (op == "overwrite" && request.contains("replace") && request["replace"].is_boolean()) {
    overwrite(id, request["replace"]);
  } else if (op == "resize" && request.contains("width") && request["width"].is_number_integer() &&
             request.contains("height") && request["height"].is_number_integer()) {
    resize(id, request["width"], request["height"]);
  } else if (op == "key" && request.contains("key") && request["key"].is_string()) {
    press_key(id, request["key"]);
  } else if (op == "pointer" && request.contains("x") && request["x"].is_number() && request.contains("y") &&
             request["y"].is_number() && request.contains("action") && request["action"].is_string()) {
    pointer(id, request["x"], request["y"], request["action"]);
  } else if (op == "wait_load") {
    wait_load(id);
  } else if (op == "reload") {
    // Cleared by hand because the load-started signal may come only after this call; otherwise
    // wait_load would answer at once with the old page.
    loaded_ = false;
    webkit_web_view_reload(view_);
    wait_load(id);
  } else {
    // A known operation with a missing or wrongly typed argument also ends here, for example
    // "eval" without a script. The echo is cut to 200 bytes.
    refuse(id, "unknown request: " + line.substr(0, 200));
  }
}

void Driver::eval(const json& id, const std::string& script) {
  // The Pending is handed to on_eval_done, which frees it on every path. The script's length is
  // passed along, so it need not be null-terminated.
  webkit_web_view_call_async_javascript_function(view_, script.data(), static_cast<gssize>(script.size()), nullptr,
                                                 nullptr, nullptr, nullptr, on_eval_done,
                                                 new Pending{this, id, {}, {}});
}

void Driver::on_eval_done(GObject* view, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  // No value means that the script threw, its promise was rejected or the call failed; the GError
  // holds the reason.
  if (value == nullptr) {
    pending->driver->refuse(pending->id, gerror_text(error));
    return;
  }
  // undefined has no JSON form, so a script that returns nothing is answered with null.
  if (jsc_value_is_undefined(value)) {
    pending->driver->answer(pending->id, nullptr);
  } else if (char* text = jsc_value_to_json(value, 0); text != nullptr) {
    pending->driver->answer(pending->id, json::parse(text, nullptr, false));
    g_free(text);
  } else {
    // A cyclic object, for example, throws during conversion. The message belongs to the
    // exception, so it is copied before the context is cleared, and clearing keeps the exception
    // from showing up in a later evaluation.
    JSCException* exception = jsc_context_get_exception(jsc_value_get_context(value));
    std::string why = exception != nullptr ? jsc_exception_get_message(exception) : "not serialisable";
    jsc_context_clear_exception(jsc_value_get_context(value));
    pending->driver->refuse(pending->id, "the script's value is not JSON: " + why);
  }
  g_object_unref(value);
}

void Driver::screenshot(const json& id, const std::string& path) {
  webkit_web_view_get_snapshot(view_, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
                               on_snapshot_done, new Pending{this, id, path, {}});
}

void Driver::on_snapshot_done(GObject* view, GAsyncResult* result, gpointer data) {
  // A plain pointer, because on success the Pending passes on to the PNG task; only the failure
  // branch deletes it here.
  auto* pending = static_cast<Pending*>(data);
  GError* error = nullptr;
  cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (surface == nullptr) {
    pending->driver->refuse(pending->id, gerror_text(error));
    delete pending;
    return;
  }
  pending->size =
      json{{"width", cairo_image_surface_get_width(surface)}, {"height", cairo_image_surface_get_height(surface)}};
  // Encoding takes a while; the window thread goes on meanwhile.
  GTask* task = g_task_new(nullptr, nullptr, on_png_written, pending);
  // The task owns the job and deletes it through this function, which also releases the surface.
  g_task_set_task_data(task, new PngJob{surface, pending->path},
                       [](gpointer job) { delete static_cast<PngJob*>(job); });
  g_task_run_in_thread(task, write_png);
  // Drops only the local reference; the running task keeps itself alive until its callback has
  // been called.
  g_object_unref(task);
}

void Driver::on_png_written(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  // write_png returns an integer in every case and never a GError, so there is no error to
  // collect.
  auto status = static_cast<cairo_status_t>(g_task_propagate_int(G_TASK(result), nullptr));
  if (status == CAIRO_STATUS_SUCCESS) {
    pending->driver->answer(pending->id, pending->size);
  } else {
    pending->driver->refuse(pending->id, "writing " + pending->path + ": " + cairo_status_to_string(status));
  }
}

void Driver::resize(const json& id, int width, int height) {
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view_));
  // For a widget outside any window, GTK returns the topmost ancestor or the widget itself, so the
  // result must be checked before the cast.
  if (!GTK_IS_WINDOW(top)) return refuse(id, kWindowGone);
  gtk_window_resize(GTK_WINDOW(top), width, height);
  answer(id, nullptr);
}

namespace {

constexpr const char* kNoSaveDialog = "no save dialog is open";

GtkFileChooser* open_save_dialog() {
  GtkFileChooser* chooser = nullptr;
  // The list is the caller's to free but the windows in it are not, so the returned chooser is
  // borrowed. Whoever keeps it beyond the current call must take a reference.
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w != nullptr && chooser == nullptr; w = w->next)
    if (GTK_IS_FILE_CHOOSER_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data)) &&
        gtk_file_chooser_get_action(GTK_FILE_CHOOSER(w->data)) == GTK_FILE_CHOOSER_ACTION_SAVE)
      chooser = GTK_FILE_CHOOSER(w->data);
  g_list_free(windows);
  return chooser;
}

// The question a save dialog asks before it replaces a file.
GtkDialog* open_overwrite_question() {
  // A message dialog counts only if its transient parent is a file chooser, so other message boxes
  // of the console are passed over.
  GtkDialog* question = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w != nullptr && question == nullptr; w = w->next)
    if (GTK_IS_MESSAGE_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data)) &&
        GTK_IS_FILE_CHOOSER_DIALOG(gtk_window_get_transient_for(GTK_WINDOW(w->data))))
      question = GTK_DIALOG(w->data);
  g_list_free(windows);
  return question;
}

// The text of every label shown in `widget`, GTK's own inner ones included.
void collect_words(GtkWidget* widget, gpointer words) {
  // An unmapped widget ends the descent, so labels in a hidden part are left out even if they are
  // marked visible themselves.
  if (!gtk_widget_get_mapped(widget)) return;
  if (GTK_IS_LABEL(widget)) {
    const char* text = gtk_label_get_text(GTK_LABEL(widget));
    if (text != nullptr && *text != '\0') static_cast<json*>(words)->push_back(text);
  }
  // forall also visits a container's internal children, which foreach would skip.
  if (GTK_IS_CONTAINER(widget)) gtk_container_forall(GTK_CONTAINER(widget), collect_words, words);
}

json dialog_shown(GtkFileChooser* chooser) {
  // Both getters return allocated strings or null. They are copied into the JSON, with null as "",
  // and then freed; the window title is borrowed and must not be.
  char* suggested = gtk_file_chooser_get_current_name(chooser);
  char* folder = gtk_file_chooser_get_current_folder(chooser);
  json words = json::array();
  collect_words(GTK_WIDGET(chooser), &words);
  json shown{{"title", gtk_window_get_title(GTK_WINDOW(chooser)) ?: ""},
             {"suggested", suggested ? suggested : ""},
             {"folder", folder ? folder : ""},
             {"words", words}};
  g_free(suggested);
  g_free(folder);
  return shown;
}

// A press of the dialog's button for `response`, once the answer is out.
struct Press {
  GtkDialog* dialog;
  GtkResponseType response;
};

gboolean press_button(gpointer data) {
  std::unique_ptr<Press> press(static_cast<Press*>(data));
  // A dialog without a button for this response is left as it is; the reference taken in
  // press_later is dropped either way.
  if (GtkWidget* button = gtk_dialog_get_widget_for_response(press->dialog, press->response))
    gtk_button_clicked(GTK_BUTTON(button));
  g_object_unref(press->dialog);
  return G_SOURCE_REMOVE;
}

void press_later(GtkDialog* dialog, GtkResponseType response) {
  // The extra reference keeps the dialog object valid if it is closed before the idle callback
  // runs.
  g_idle_add(press_button, new Press{GTK_DIALOG(g_object_ref(dialog)), response});
}

// The chooser takes a new folder a moment later (it loads it first), and a
// 保存 pressed before then is held back: the press waits for the folder.
struct SaveAnswer {
  GtkFileChooser* chooser;
  std::string folder;
  std::string name;
  int polls = 0;
};

gboolean press_save(gpointer data) {
  auto* answer = static_cast<SaveAnswer*>(data);
  char* current = gtk_file_chooser_get_current_folder(answer->chooser);
  // The stored folder ends in a slash and GTK's does not: for "/d/x.md" the comparison is "/d/"
  // with "/d" plus "/".
  bool there = current != nullptr && answer->folder == std::string(current) + "/";
  g_free(current);
  // At 50 ms a poll, the hundredth comes after about five seconds; then the button is pressed even
  // if the folder never matched.
  if (!there && ++answer->polls < 100) return G_SOURCE_CONTINUE;
  gtk_file_chooser_set_current_name(answer->chooser, answer->name.c_str());
  if (GtkWidget* save = gtk_dialog_get_widget_for_response(GTK_DIALOG(answer->chooser), GTK_RESPONSE_ACCEPT))
    gtk_button_clicked(GTK_BUTTON(save));
  g_object_unref(answer->chooser);
  delete answer;
  return G_SOURCE_REMOVE;
}

}  // namespace

void Driver::save_dialog(const json& id) {
  GtkFileChooser* chooser = open_save_dialog();
  if (chooser == nullptr) return refuse(id, kNoSaveDialog);
  json shown = dialog_shown(chooser);
  // the chooser looks at a folder before it takes it
  if (shown["folder"] == "") return refuse(id, "the save dialog has not taken its folder yet");
  answer(id, shown);
}

void Driver::save_cancel(const json& id) {
  GtkFileChooser* chooser = open_save_dialog();
  if (chooser == nullptr) return refuse(id, kNoSaveDialog);
  // Read and sent before the press, which may close the dialog and leave nothing to describe.
  answer(id, dialog_shown(chooser));
  press_later(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
}

void Driver::overwrite(const json& id, bool replace) {
  GtkDialog* question = open_overwrite_question();
  if (question == nullptr) return refuse(id, "no save dialog asks whether to replace a file");
  char* text = nullptr;
  // g_object_get hands out a copy of the text, hence the g_free below.
  g_object_get(question, "text", &text, nullptr);
  answer(id, json{{"text", text ? text : ""}});
  g_free(text);
  press_later(question, replace ? GTK_RESPONSE_ACCEPT : GTK_RESPONSE_CANCEL);
}

void Driver::save_as(const json& id, const std::string& path) {
  GtkFileChooser* chooser = open_save_dialog();
  if (chooser == nullptr) return refuse(id, kNoSaveDialog);
  // Taken before the folder and name are changed, so the reply shows what the dialog offered by
  // itself.
  json shown = dialog_shown(chooser);
  // Splits after the last slash: "/d/x.md" becomes the folder "/d/" and the name "x.md". The
  // reference is held until press_save is done with the chooser.
  auto* press = new SaveAnswer{GTK_FILE_CHOOSER(g_object_ref(chooser)), path.substr(0, path.rfind('/') + 1),
                               path.substr(path.rfind('/') + 1)};
  gtk_file_chooser_set_current_folder(chooser, press->folder.c_str());
  answer(id, shown);
  g_timeout_add(50, press_save, press);
}

void Driver::press_key(const json& id, const std::string& key) {
  guint keyval = 0;
  GdkModifierType modifiers{};
  // Text that GTK cannot read as an accelerator leaves keyval at 0, which the next line turns into
  // a refusal.
  gtk_accelerator_parse(key.c_str(), &keyval, &modifiers);
  if (keyval == 0) return refuse(id, "no key reads " + key);
  GdkWindow* window = gtk_widget_get_window(gtk_widget_get_toplevel(GTK_WIDGET(view_)));
  if (window == nullptr) return refuse(id, "the main window is not shown");
  GdkDisplay* display = gdk_window_get_display(window);
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &count);
  // The first key that produces this value on the current keymap, or 0 if none does.
  guint16 code = count > 0 ? static_cast<guint16>(keys[0].keycode) : 0;
  g_free(keys);
  for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    // gdk_event_free releases the event's window, so the event needs its own reference.
    event->key.window = GDK_WINDOW(g_object_ref(window));
    event->key.time = GDK_CURRENT_TIME;
    event->key.state = modifiers;
    event->key.keyval = keyval;
    event->key.hardware_keycode = code;
    gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
    // Handled by GTK directly and within this call, so both events have been dispatched before the
    // answer is sent.
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
  answer(id, nullptr);
}

void Driver::pointer(const json& id, double x, double y, const std::string& action) {
  PointerAction act;
  if (action == "click") {
    act = PointerAction::Click;
  } else if (action == "press") {
    act = PointerAction::Press;
  } else if (action == "release") {
    act = PointerAction::Release;
  } else if (action == "move") {
    act = PointerAction::Move;
  } else {
    return refuse(id, "a pointer action is click, press, release or move, not " + action.substr(0, 40));
  }
  // An empty string means the event was sent; any other text is the reason for the refusal.
  std::string why = send_pointer(GTK_WIDGET(view_), x, y, act);
  if (!why.empty()) return refuse(id, why);
  answer(id, nullptr);
}

void Driver::wait_load(const json& id) {
  if (loaded_) {
    answer(id, page_state());
  } else {
    load_waiters_.push_back(id);
  }
}

json Driver::page_state() const {
  const char* uri = webkit_web_view_get_uri(view_);
  const char* title = webkit_web_view_get_title(view_);
  return json{{"uri", uri ? uri : ""}, {"title", title ? title : ""}};
}

void Driver::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  auto* driver = static_cast<Driver*>(self);
  // Any new navigation, not just a requested reload, makes later wait_load calls wait again.
  if (event == WEBKIT_LOAD_STARTED) driver->loaded_ = false;
  if (event != WEBKIT_LOAD_FINISHED) return;
  driver->loaded_ = true;
  std::vector<json> waiters;
  // The queue is emptied before the replies go out, so each waiting id is answered once, for the
  // first load that finishes.
  waiters.swap(driver->load_waiters_);
  for (const json& id : waiters) driver->answer(id, driver->page_state());
}

}  // namespace orvik::test
