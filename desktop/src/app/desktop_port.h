#pragma once
// What the command layer needs of the desktop web-view shell. The GTK shell
// implements it for the real window; the headless command runner implements
// it for tests.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/delivery_window.h"
#include "core/json_read.h"
#include "core/result.h"

namespace orvik {

class DesktopPort {
 public:
  virtual ~DesktopPort() = default;

  // The page's documents one after the other: a reload, or the page loaded
  // again after its process ended, makes the next. Any thread. A port
  // without a page has only the one.
  using PageId = std::uint64_t;
  virtual PageId page() const { return 0; }

  // Any thread. Delivers the event to every listener of `event` in the page.
  virtual void emit(std::string_view event, const nlohmann::json& payload) = 0;

  // Any thread. A stream's frame, its payload already written as JSON, with
  // room reserved in `window`: the port calls `window.taken(size)` once the
  // page's listeners have run for it (or it is dropped). A port without a
  // page delivers it as an event and frees the room at once.
  virtual void emit_frame(std::string_view event, std::shared_ptr<const std::string> payload_json,
                          std::shared_ptr<DeliveryWindow> window) {
    emit(event, read_own_json(*payload_json));
    window->taken(payload_json->size());
  }

  // Any thread. The frames a stream's reader has emitted so far end a batch
  // (the events one read brought): a port that holds frames back to pass
  // them on together passes them on now.
  virtual void end_frame_batch() {}

  // Window thread from here on.
  virtual bool has_window(std::string_view label) = 0;
  virtual Status eval_script(std::string_view label, std::string_view script) = 0;
  virtual Status set_title(std::string_view label, std::string_view title) = 0;
  virtual Status hide(std::string_view label) = 0;
  virtual Status show(std::string_view label) = 0;
  virtual Status unminimize(std::string_view label) = 0;
  virtual Status focus(std::string_view label) = 0;

  // Modal open-file dialog on the main window; the chosen path or nothing.
  // An error is the dialog component's own text (the answer was no local path).
  virtual Result<std::optional<std::string>> pick_file(std::string_view title) = 0;

  // Any thread: shows the titled save dialog on the window thread and waits
  // for it. The chosen path, or nothing when cancelled; an error is a whole
  // error text ("RUNTIME: 主窗口不存在", or "RUNTIME: {}" when the answer is no
  // local path).
  virtual Result<std::optional<std::string>> save_dialog(std::string_view title, std::string_view suggested_name) = 0;

  // Ends the application with `code` once the current handler returns.
  virtual void exit(int code) = 0;
};

}  // namespace orvik
