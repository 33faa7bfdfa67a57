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

MainLoopQueue::MainLoopQueue(GMainContext* context, Deliver deliver, Drained drained, std::size_t batch_bytes)
    : context_(context), deliver_(std::move(deliver)), drained_(std::move(drained)), batch_bytes_(batch_bytes) {}

MainLoopQueue::~MainLoopQueue() {
  std::lock_guard lock(mutex_);
  // Frames that never reach a page free their room, so no reader waits on.
  items_.clear();
  if (scheduled_ != nullptr) {
    g_source_destroy(scheduled_);
    g_source_unref(scheduled_);
  }
}

void MainLoopQueue::post_event(std::string_view name, std::string_view payload_json) {
  push_event(event_item(name, payload_json), nullptr, 0);
}

void MainLoopQueue::post_frame(std::string_view name, std::shared_ptr<const std::string> payload_json,
                               std::shared_ptr<DeliveryWindow> window) {
  push_event(event_item(name, *payload_json), std::move(window), payload_json->size());
}

void MainLoopQueue::post_task(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  items_.emplace_back(std::move(task));
  schedule();
}

void MainLoopQueue::push_event(std::string item, std::shared_ptr<DeliveryWindow> window, std::size_t payload_bytes) {
  std::lock_guard lock(mutex_);
  Batch* last = items_.empty() ? nullptr : std::get_if<Batch>(&items_.back());
  if (last == nullptr || (!last->items.empty() && last->items.size() + 1 + item.size() > batch_bytes_))
    items_.emplace_back(Batch{});
  Batch& batch = std::get<Batch>(items_.back());
  if (batch.items.empty()) {
    batch.items = std::move(item);
  } else {
    batch.items += ',';
    batch.items += item;
  }
  if (window) batch.taken.add(std::move(window), payload_bytes);
  schedule();
}

// With the lock held.
void MainLoopQueue::schedule() {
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
  if (queue->drained_) queue->drained_();
  return G_SOURCE_REMOVE;
}

void MainLoopQueue::drain() {
  // One item at a time from the front, so a task that spins a nested loop (a
  // dialog) leaves the rest in order for the nested pass.
  for (;;) {
    Item item;
    {
      std::lock_guard lock(mutex_);
      if (items_.empty()) return;
      item = std::move(items_.front());
      items_.pop_front();
    }
    if (Batch* batch = std::get_if<Batch>(&item)) {
      deliver_(std::move(batch->items), std::move(batch->taken));
    } else {
      std::get<std::function<void()>>(item)();
    }
  }
}

}  // namespace orvik::shell
