#include "shell/main_loop_queue.h"

#include <nlohmann/json.hpp>

#include "core/json_write.h"

namespace orvik::shell {

namespace {

// The event as the page gets it. A name of plain ASCII needs no escape;
// any other is written as the JSON writer writes it.
std::string event_item(std::string_view name, std::string_view payload_json) {
  std::string item;
  item.reserve(name.size() + payload_json.size() + 24);
  item += "{\"event\":";
  bool plain = true;
  for (char c : name) plain = plain && c >= 0x20 && c < 0x7f && c != '"' && c != '\\';
  if (plain) {
    item += '"';
    item += name;
    item += '"';
  } else {
    item += nlohmann::json(name).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
  item += ",\"payload\":";
  item += payload_json;
  item += '}';
  return item;
}

}  // namespace

MainLoopQueue::MainLoopQueue(GMainContext* context, Deliver deliver)
    : context_(context), deliver_(std::move(deliver)) {}

MainLoopQueue::~MainLoopQueue() {
  std::lock_guard lock(mutex_);
  // Frames that never reach a page free their room, so no reader waits on.
  for (Item& item : items_)
    if (auto* event = std::get_if<Event>(&item); event != nullptr && event->window)
      event->window->taken(event->payload_bytes);
  if (scheduled_ != nullptr) {
    g_source_destroy(scheduled_);
    g_source_unref(scheduled_);
  }
}

void MainLoopQueue::post_event(std::string_view name, std::string_view payload_json) {
  push(Event{event_item(name, payload_json), payload_json.size(), nullptr});
}

void MainLoopQueue::post_frame(std::string_view name, std::shared_ptr<const std::string> payload_json,
                               std::shared_ptr<DeliveryWindow> window) {
  push(Event{event_item(name, *payload_json), payload_json->size(), std::move(window)});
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
  std::vector<Event> run;
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(mutex_);
      while (!items_.empty() && std::holds_alternative<Event>(items_.front())) {
        run.push_back(std::move(std::get<Event>(items_.front())));
        items_.pop_front();
      }
      if (run.empty()) {
        if (items_.empty()) return;
        task = std::move(std::get<std::function<void()>>(items_.front()));
        items_.pop_front();
      }
    }
    if (run.empty()) {
      task();
      continue;
    }
    std::size_t size = run.size();
    for (const Event& event : run) size += event.item.size();
    std::string batch;
    batch.reserve(size);
    FramesTaken taken;
    for (Event& event : run) {
      if (!batch.empty()) batch += ',';
      batch += event.item;
      if (event.window) taken.add(std::move(event.window), event.payload_bytes);
    }
    run.clear();
    deliver_(std::move(batch), std::move(taken));
  }
}

}  // namespace orvik::shell
