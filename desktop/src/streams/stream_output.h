#pragma once
// What a stream's reader sends to the page: its frames under the kind's app
// event, through one bounded delivery window (a reader waits while the page
// is behind), and at its own end the one last frame, after its entry has
// left the registry, so that a page told of the end finds nothing left
// under the handle. Once the stream is aborted nothing more goes out, not
// even the last frame.
#include <memory>
#include <string>

#include "app/frame_delivery.h"
#include "runtime/abort_signal.h"
#include "streams/stream_registry.h"

namespace orvik {

class App;

class StreamOutput {
 public:
  StreamOutput(App& app, std::shared_ptr<StreamRegistry> registry, StreamHandle handle, const AbortHandle& abort)
      : registry_(std::move(registry)), handle_(handle), delivery_(app, registry_->kind().app_event, abort) {}

  StreamHandle handle() const { return handle_; }
  // The handle as the page sees it.
  std::string handle_text() const { return registry_->handle_text(handle_); }

  // Waits for room, runs `first` with the frame and hands it over as one
  // frame of a batch that end_batch() ends; false, with neither done, once
  // the stream is aborted or has ended.
  template <class First>
  bool send_in_batch(std::shared_ptr<const std::string> frame, First&& first) {
    if (ended_) return false;
    return delivery_.send(std::move(frame), std::forward<First>(first));
  }
  void end_batch() { delivery_.end_batch(); }

  // One frame that is a batch of its own.
  bool send(std::shared_ptr<const std::string> frame) {
    bool sent = send_in_batch(std::move(frame), [](const std::shared_ptr<const std::string>&) {});
    end_batch();
    return sent;
  }

  // The stream ended by itself: its entry leaves the registry, then `last`
  // goes out. Only the first call does anything.
  void finish(std::shared_ptr<const std::string> last) {
    if (ended_) return;
    ended_ = true;
    registry_->leave(handle_);
    delivery_.send(std::move(last));
    delivery_.end_batch();
  }

 private:
  std::shared_ptr<StreamRegistry> registry_;
  StreamHandle handle_;
  FrameDelivery delivery_;
  bool ended_ = false;  // the reader's own thread alone
};

}  // namespace orvik
