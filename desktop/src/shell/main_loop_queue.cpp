#include "shell/main_loop_queue.h"

#include <nlohmann/json.hpp>

namespace orvik::shell {

MainLoopQueue::MainLoopQueue(GMainContext* context, Deliver deliver)
    : context_(context), deliver_(std::move(deliver)) {}

MainLoopQueue::~MainLoopQueue() {
  std::lock_guard lock(mutex_);
  if (scheduled_ != nullptr) {
    g_source_destroy(scheduled_);
    g_source_unref(scheduled_);
  }
}

void MainLoopQueue::post_event(std::string_view name, std::string payload_json) {
  push(Event{std::string(name), std::move(payload_json)});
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
    std::function<void()> task;
    {
      std::lock_guard lock(mutex_);
      while (!items_.empty() && std::holds_alternative<Event>(items_.front())) {
        Event& event = std::get<Event>(items_.front());
        batch += batch.empty() ? "[" : ",";
        batch += "{\"event\":" + nlohmann::json(event.name).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + ",\"payload\":" + event.payload_json + "}";
        items_.pop_front();
      }
      if (batch.empty()) {
        if (items_.empty()) return;
        task = std::move(std::get<std::function<void()>>(items_.front()));
        items_.pop_front();
      }
    }
    if (!batch.empty()) {
      deliver_(batch + "]");
    } else {
      task();
    }
  }
}

}  // namespace orvik::shell
