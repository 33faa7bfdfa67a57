#pragma once
// The floor's own road for events from a worker thread to the page: the
// worker writes each event whole and queues it under a lock, waking the main
// loop once per batch; the page keeps one request waiting on its own message
// handler and is answered with everything queued by then. A call's reply
// queued behind events carries those still waiting, ahead of its value, so
// no reply overtakes an event posted before it. Every answer is text, sent
// as the reply's error message (no script context needed on this side).
#include <glib.h>
#include <webkit2/webkit2.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace floor_road {

inline void answer(WebKitScriptMessageReply* reply, const std::string& text) {
  webkit_script_message_reply_return_error_message(reply, text.c_str());
  webkit_script_message_reply_unref(reply);
}

class EventRoad {
 public:
  // Any thread: one event, {"event":...,"payload":...} as JSON text.
  void post_event(std::string item) { push({std::move(item), nullptr}); }
  // Any thread: the reply to a call, answered after the events posted before
  // it; `value_json` is the call's value. Takes the reference to `reply`.
  void post_reply(WebKitScriptMessageReply* reply, std::string value_json) { push({std::move(value_json), reply}); }

  // Main thread: a call answered here and now, behind the events posted so far.
  void reply_now(WebKitScriptMessageReply* reply, std::string value_json) {
    post_reply(reply, std::move(value_json));
    drain();
  }

  // Main thread: the page asks for its next batch. Takes the reference.
  void request(WebKitScriptMessageReply* reply) {
    if (request_ != nullptr) webkit_script_message_reply_unref(request_);
    request_ = reply;
    hand_over();
  }

 private:
  struct Item {
    std::string text;
    WebKitScriptMessageReply* reply;  // a call's reply, else an event
  };

  void push(Item item) {
    std::lock_guard lock(mutex_);
    queued_.push_back(std::move(item));
    if (woken_) return;
    woken_ = true;
    g_idle_add(&EventRoad::on_wake, this);
  }

  static gboolean on_wake(gpointer self) {
    static_cast<EventRoad*>(self)->drain();
    return G_SOURCE_REMOVE;
  }

  void drain() {
    std::vector<Item> items;
    {
      std::lock_guard lock(mutex_);
      items.swap(queued_);
      woken_ = false;
    }
    for (Item& item : items) {
      if (item.reply == nullptr) {
        waiting_ += waiting_.empty() ? '[' : ',';
        waiting_ += item.text;
      } else {
        std::string envelope = "{";
        if (!waiting_.empty()) envelope += "\"events\":" + take() + ",";
        answer(item.reply, envelope + "\"ok\":" + item.text + "}");
      }
    }
    hand_over();
  }

  std::string take() { return std::exchange(waiting_, {}) + "]"; }

  void hand_over() {
    if (request_ == nullptr || waiting_.empty()) return;
    answer(std::exchange(request_, nullptr), take());
  }

  std::mutex mutex_;
  std::vector<Item> queued_;
  bool woken_ = false;
  // main thread only
  std::string waiting_;  // "[" and the events not yet handed, comma-separated
  WebKitScriptMessageReply* request_ = nullptr;
};

}  // namespace floor_road
