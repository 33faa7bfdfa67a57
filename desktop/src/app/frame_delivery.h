#pragma once
// One stream's frames on their way to the page under one app-event name,
// through a delivery window of their own. The window closes when the stream
// is aborted, so a reader waiting for room wakes and sends nothing more.
#include <memory>
#include <string>
#include <string_view>

#include "app/app.h"
#include "app/delivery_window.h"
#include "runtime/abort_signal.h"

namespace orvik {

class FrameDelivery {
 public:
  // `event` outlives the delivery (a name of the code's own).
  FrameDelivery(App& app, std::string_view event, const AbortHandle& abort)
      : app_(app), event_(event), window_(std::make_shared<DeliveryWindow>()) {
    abort->on_abort([window = window_] { window->close(); });
  }

  // Waits until the page has room for `frame`; false once the stream is
  // aborted, and nothing of it may go out.
  bool reserve(const std::string& frame) { return window_->reserve(frame.size()); }

  // A frame whose room is reserved, to the page.
  void emit(std::shared_ptr<const std::string> frame) { app_.emit_frame(event_, std::move(frame), window_); }

  // Both; false (nothing sent) once the stream is aborted.
  bool send(std::shared_ptr<const std::string> frame) {
    if (!reserve(*frame)) return false;
    emit(std::move(frame));
    return true;
  }

 private:
  App& app_;
  std::string_view event_;
  std::shared_ptr<DeliveryWindow> window_;
};

}  // namespace orvik
