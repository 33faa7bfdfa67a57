#include "shell/main_loop_queue.h"

#include <nlohmann/json.hpp>

namespace orvik::shell {

MainLoopQueue::MainLoopQueue(GMainContext* context, Deliver deliver)
    : context_(context), deliver_(std::move(deliver)) {}

MainLoopQueue::~MainLoopQueue() {
  std::lock_guard lock(mutex_);
  // Frames that never reach a page free their room, so no reader waits on.
  for (Item& item : items_)
    if (auto* event = std::get_if<Event>(&item); event != nullptr && event->window)
      event->window->taken(event->payload_json->size());
  if (scheduled_ != nullptr) {
    g_source_destroy(scheduled_);
    g_source_unref(scheduled_);
  }
}

void MainLoopQueue::post_event(std::string_view name, std::string payload_json) {
  push(Event{std::string(name), std::make_shared<const std::string>(std::move(payload_json)), nullptr});
}

void MainLoopQueue::post_frame(std::string_view name, std::shared_ptr<const std::string> payload_json,
                               std::shared_ptr<DeliveryWindow> window) {
  push(Event{std::string(name), std::move(payload_json), std::move(window)});
}

void MainLoopQueue::post_task(std::function<void()> task) { push(std::move(task)); }

void MainLoopQueue::push(Item item) {
  std::lock_guard lock(mutex_);
  items_.push_back(std::move(item));
  if (scheduled_ != nullptr) return;
  // An idle source attached to the loop's context, never g_main_context_invoke:
  // that runs the callback right here when the loop is not running yet.
  scheduled_ = g_idle_source_new();
  g_source_set_callback(scheduled_, &MainLoopQueue::on_idle, this, nullptr);
  g_source_attach(scheduled_, context_);
}

gboolean MainLoopQueue::on_idle(gpointer self) {
  auto* queue = static_cast<MainLoopQueue*>(self);
  {
    std::lock_guard lock(queue->mutex_);
    g_source_unref(queue->scheduled_);
    queue->scheduled_ = nullptr;
  }
  queue->drain();
  return G_SOURCE_REMOVE;
}

void MainLoopQueue::drain() {
  // Items are taken one run at a time from the front, so a task that spins a
  // nested loop (a dialog) leaves the rest in order for the nested pass.
  for (;;) {
    std::string batch;
    FramesTaken taken;
    std::function<void()> task;
    {
      std::lock_guard lock(mutex_);
      while (!items_.empty() && std::holds_alternative<Event>(items_.front())) {
        Event& event = std::get<Event>(items_.front());
        if (!batch.empty()) batch += ',';
        batch +=
            "{\"event\":" + nlohmann::json(event.name).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
            ",\"payload\":" + *event.payload_json + "}";
        if (event.window) taken.add(std::move(event.window), event.payload_json->size());
        items_.pop_front();
      }
      if (batch.empty()) {
        if (items_.empty()) return;
        task = std::move(std::get<std::function<void()>>(items_.front()));
        items_.pop_front();
      }
    }
    if (!batch.empty()) {
      deliver_(batch, std::move(taken));
    } else {
      task();
    }
  }
}

}  // namespace orvik::shell
