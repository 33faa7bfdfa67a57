#pragma once
// The one ordered road from any thread to the GTK main loop: app events and
// main-thread tasks (replies, dialogs) queue here and run in the order they
// were posted. Consecutive events are delivered to the page as one batch, so
// a burst of events costs one hand-over per main-loop pass; a batch holds at
// most a given size of them (but one event of any size), the most the page
// takes at once (shell/event_channel.h). An event is written whole on the
// thread that posts it and joined there to the batch it ends, so the main
// loop takes a batch at a time and holds the lock only to take it.
#include <glib.h>

#include <deque>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "app/delivery_window.h"

namespace orvik::shell {

// The stream frames of batches: their room is freed once the page has run
// them, or when they are dropped.
class FramesTaken {
 public:
  FramesTaken() = default;
  FramesTaken(FramesTaken&&) = default;
  FramesTaken& operator=(FramesTaken&&) = default;
  ~FramesTaken() { release(); }

  void add(std::shared_ptr<DeliveryWindow> window, std::size_t bytes) {
    frames_.emplace_back(std::move(window), bytes);
  }
  void append(FramesTaken&& other) {
    frames_.insert(frames_.end(), std::make_move_iterator(other.frames_.begin()),
                   std::make_move_iterator(other.frames_.end()));
    other.frames_.clear();
  }
  void release() {
    for (auto& [window, bytes] : frames_) window->taken(bytes);
    frames_.clear();
  }

 private:
  std::vector<std::pair<std::shared_ptr<DeliveryWindow>, std::size_t>> frames_;
};

class MainLoopQueue {
 public:
  // `deliver` runs on the main thread with the items of a batch, never
  // none: {"event", "payload"} objects as JSON text, comma-separated (the
  // inside of a JSON array), and the frames they carry.
  using Deliver = std::function<void(std::string items_json, FramesTaken taken)>;
  // Runs on the main thread after each pass that ran something.
  using Drained = std::function<void()>;

  // A batch's items take at most `batch_bytes`, but for a single larger event.
  MainLoopQueue(GMainContext* context, Deliver deliver, Drained drained = {},
                std::size_t batch_bytes = std::numeric_limits<std::size_t>::max());
  ~MainLoopQueue();
  MainLoopQueue(const MainLoopQueue&) = delete;
  MainLoopQueue& operator=(const MainLoopQueue&) = delete;

  // Any thread. `payload_json` is the payload already written as JSON.
  void post_event(std::string_view name, std::string_view payload_json);
  // Any thread. A stream frame whose room in `window` is freed once taken.
  void post_frame(std::string_view name, std::shared_ptr<const std::string> payload_json,
                  std::shared_ptr<DeliveryWindow> window);
  void post_task(std::function<void()> task);

  // Main thread: runs everything queued so far, in order.
  void drain();

 private:
  // Consecutive events: {"event": name, "payload": payload} objects as JSON
  // text, comma-separated, and the frames among them.
  struct Batch {
    std::string items;
    FramesTaken taken;
  };
  using Item = std::variant<Batch, std::function<void()>>;

  void push_event(std::string item, std::shared_ptr<DeliveryWindow> window, std::size_t payload_bytes);
  void schedule();
  static gboolean on_idle(gpointer self);

  GMainContext* context_;
  Deliver deliver_;
  Drained drained_;
  std::size_t batch_bytes_;
  std::mutex mutex_;
  std::deque<Item> items_;
  GSource* scheduled_ = nullptr;
};

}  // namespace orvik::shell
