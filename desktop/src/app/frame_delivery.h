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

  // Waits until the page has room for `frame`, runs `first` (with the frame)
  // and hands the frame to the page; false, with neither done, once the
  // stream is aborted. An abort waits for a hand-over under way, so that
  // nothing goes out after the abort has answered.
  template <class First>
  bool send(std::shared_ptr<const std::string> frame, First&& first) {
    return window_->hand_over(frame->size(), [&] {
      first(frame);
      app_.emit_frame(event_, std::move(frame), window_);
    });
  }

  bool send(std::shared_ptr<const std::string> frame) {
    return send(std::move(frame), [](const std::shared_ptr<const std::string>&) {});
  }

  // The frames sent so far end a batch (app/desktop_port.h).
  void end_batch() { app_.end_frame_batch(); }

 private:
  App& app_;
  std::string_view event_;
  std::shared_ptr<DeliveryWindow> window_;
};

}  // namespace orvik
