#pragma once
// The one ordered road from any thread to the GTK main loop: app events and
// main-thread tasks (replies, dialogs) queue here and run in the order they
// were posted. Consecutive events are delivered to the page as one batch, so
// a burst of events costs one script evaluation per main-loop pass.
#include <glib.h>

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <variant>

namespace orvik::shell {

class MainLoopQueue {
 public:
  // `deliver` runs on the main thread with a JSON array text of
  // {"event", "payload"} objects.
  using Deliver = std::function<void(const std::string& batch_json)>;

  MainLoopQueue(GMainContext* context, Deliver deliver);
  ~MainLoopQueue();
  MainLoopQueue(const MainLoopQueue&) = delete;
  MainLoopQueue& operator=(const MainLoopQueue&) = delete;

  // Any thread. `payload_json` is the payload already written as JSON.
  void post_event(std::string_view name, std::string payload_json);
  void post_task(std::function<void()> task);

  // Main thread: runs everything queued so far, in order.
  void drain();

 private:
  struct Event {
    std::string name;
    std::string payload_json;
  };
  using Item = std::variant<Event, std::function<void()>>;

  void push(Item item);
  static gboolean on_idle(gpointer self);

  GMainContext* context_;
  Deliver deliver_;
  std::mutex mutex_;
  std::deque<Item> items_;
  GSource* scheduled_ = nullptr;
};

}  // namespace orvik::shell
