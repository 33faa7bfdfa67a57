#pragma once
// The command layer's view of the real window: GTK 3 + WebKitGTK.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/desktop_port.h"
#include "shell/event_channel.h"
#include "shell/heap_return.h"
#include "shell/main_loop_queue.h"

namespace orvik::shell {

class GtkDesktop : public DesktopPort {
 public:
  GtkDesktop();
  ~GtkDesktop() override;

  // The main window and its web view; forgotten again when the window goes.
  void attach(GtkWindow* window, WebKitWebView* view);
  void detach();
  WebKitWebView* view() const { return view_; }

  MainLoopQueue& queue() { return queue_; }
  EventChannel& events() { return events_; }

  // Scripts asked for before the page's document exists wait for it.
  void page_committed();
  // The document before is gone (replaced, or its process ended): its
  // standing request goes, the next page counts on, and the handler runs.
  void page_ended();
  void set_page_ended_handler(std::function<void()> handler) { page_ended_ = std::move(handler); }

  // Whether a modal dialog is open; `on_modal_closed` runs after each closes.
  bool modal_open() const { return modal_depth_ > 0; }
  void set_modal_closed_handler(std::function<void()> handler) { modal_closed_ = std::move(handler); }

  bool on_main_thread() const { return std::this_thread::get_id() == main_thread_; }
  int exit_code() const { return exit_code_; }

  Status minimize(std::string_view label);

  PageId page() const override { return events_.page(); }
  void emit(std::string_view event, const nlohmann::json& payload) override;
  void emit_frame(std::string_view event, std::shared_ptr<const std::string> payload_json,
                  std::shared_ptr<DeliveryWindow> window) override;
  bool has_window(std::string_view label) override;
  Status eval_script(std::string_view label, std::string_view script) override;
  Status set_title(std::string_view label, std::string_view title) override;
  Status hide(std::string_view label) override;
  Status show(std::string_view label) override;
  Status unminimize(std::string_view label) override;
  Status focus(std::string_view label) override;
  Result<std::optional<std::string>> pick_file(std::string_view title) override;
  Result<std::optional<std::string>> save_dialog(std::string_view title, std::string_view suggested_name) override;
  // Main thread: the save dialog opened in `folder`, with save_dialog's answers.
  Result<std::optional<std::string>> save_dialog_in(std::string_view title, std::string_view suggested_name,
                                                    const std::string& folder);
  void exit(int code) override;

 private:
  Result<std::optional<std::string>> run_file_dialog(GtkFileChooserAction action, std::string_view title,
                                                     std::string_view suggested_name, const std::string& folder = {});
  void run_script(const std::string& script);

  std::thread::id main_thread_;
  EventChannel events_;     // before the queue, whose batches it takes
  HeapReturn heap_return_;  // before the queue, whose passes arm it
  MainLoopQueue queue_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  bool committed_ = false;
  std::vector<std::string> waiting_scripts_;
  int modal_depth_ = 0;
  std::function<void()> modal_closed_;
  std::function<void()> page_ended_;
  int exit_code_ = 0;
};

}  // namespace orvik::shell
