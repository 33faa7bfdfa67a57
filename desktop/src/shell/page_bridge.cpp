#include "shell/page_bridge.h"

#include <memory>
#include <optional>
#include <string>

#include "commands/call_message.h"
#include "core/json_write.h"
#include "shell/app_origin.h"
#include "shell/gtk_desktop.h"
#include "shell/page_script.h"
#include "shell/script_reply.h"
#include "shell/shell_calls.h"
#include "shell/shell_permissions.h"

namespace orvik::shell {

using nlohmann::json;

namespace {

// A call's reply as the page reads it: {"ok": value} or {"err": text}, led by
// the events still waiting for the page, which it runs first.
std::string call_envelope(const Reply& result) {
  // Written as the one-key object it is, the reply in its own key order.
  std::string text = result.ok() ? "{\"ok\":" : "{\"err\":";
  if (result.ok()) {
    append_json_text(text, result.value());
  } else {
    append_json_text(text, nlohmann::ordered_json(result.error()));
  }
  text += '}';
  return text;
}

void lead_with(std::string& envelope, const std::optional<std::string>& events) {
  if (events) envelope.replace(0, 1, "{\"events\":" + *events + ",");
}

}  // namespace

struct PendingReply : std::enable_shared_from_this<PendingReply> {
  PendingReply(WebKitScriptMessageReply* message, EventChannel& channel) : reply(message), events(channel) {}

  ScriptReply reply;
  EventChannel& events;
  EventChannel::Page caller = events.page();

  void answer(const Reply& result) {
    events.reply(caller, [self = shared_from_this(),
                          text = call_envelope(result)](const std::optional<std::string>& waiting) mutable {
      lead_with(text, waiting);
      self->reply.send(text);
    });
  }
  // Another page's call: refused, and the app's events stay with the app.
  void refuse() { reply.send(call_envelope(fail("call refused"))); }
};

PageBridge::PageBridge(WebKitUserContentManager* content, Dispatcher& dispatcher, GtkDesktop& desktop,
                       const AppContext& context, MachineDrawing drawing)
    : dispatcher_(dispatcher), desktop_(desktop), context_(context) {
  std::string source = page_interface_script(drawing);
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kCallChannel, nullptr);
  std::string signal = std::string("script-message-with-reply-received::") + kCallChannel;
  g_signal_connect(content, signal.c_str(), G_CALLBACK(on_message), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kEventChannel, nullptr);
  signal = std::string("script-message-with-reply-received::") + kEventChannel;
  g_signal_connect(content, signal.c_str(), G_CALLBACK(on_events_wanted), this);
  desktop_.set_page_ended_handler([this] { on_page_ended(); });
  desktop_.set_modal_closed_handler([this] {
    // A dialog opened by a call lets the waiting calls run after that call;
    // one opened from the queue (a save dialog) lets them run from the queue.
    if (!in_call_) desktop_.queue().post_task([this] { run_waiting(); });
  });
}

gboolean PageBridge::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                gpointer self) {
  auto* bridge = static_cast<PageBridge*>(self);
  auto pending = std::make_shared<PendingReply>(reply, bridge->desktop_.events());
  // Only the app's own page may call; anything else loaded in the view is refused.
  if (!bridge->from_app_page()) {
    pending->refuse();
    return TRUE;
  }
  if (!jsc_value_is_string(value)) {
    pending->answer(fail("call refused"));
    return TRUE;
  }
  char* text = jsc_value_to_string(value);
  auto read = read_call_message(text, "call refused");
  g_free(text);
  if (!read) {
    pending->answer(std::move(read).take_error());
    return TRUE;
  }
  json& message = read->message;
  if (!message.is_object() || !message.contains("cmd") || !message["cmd"].is_string()) {
    pending->answer(fail("call refused"));
    return TRUE;
  }
  auto args = message.find("args");
  bridge->receive(PageCall{message["cmd"].get<std::string>(), args == message.end() ? json::object() : std::move(*args),
                           std::move(read->unreadable_args), pending});
  return TRUE;
}

gboolean PageBridge::on_events_wanted(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply* reply,
                                      gpointer self) {
  auto* bridge = static_cast<PageBridge*>(self);
  // Another page gets nothing: its request is dropped unanswered.
  if (!bridge->from_app_page()) return FALSE;
  auto waiting = std::make_shared<ScriptReply>(reply);
  bridge->desktop_.events().request([waiting](const std::string& batch) { waiting->send(batch); });
  return TRUE;
}

void PageBridge::on_page_ended() {
  // The calls it left waiting for a dialog never run: they could open
  // streams that no page would ever close. Their replies go unanswered.
  waiting_.clear();
}

bool PageBridge::from_app_page() const {
  WebKitWebView* view = desktop_.view();
  return view != nullptr && is_app_uri(webkit_web_view_get_uri(view));
}

void PageBridge::receive(PageCall call) {
  if (desktop_.modal_open() || in_call_) {
    waiting_.push_back(std::move(call));
    return;
  }
  run(call);
  run_waiting();
}

void PageBridge::run_waiting() {
  while (!desktop_.modal_open() && !in_call_ && !waiting_.empty()) {
    PageCall next = std::move(waiting_.front());
    waiting_.pop_front();
    run(next);
  }
}

void PageBridge::run(PageCall& page_call) {
  in_call_ = true;
  MainLoopQueue& queue = desktop_.queue();
  // The reply leaves the calling thread inside the queued task, so the last
  // reference is always dropped on the main thread.
  auto answer = [&queue, slot = std::make_shared<std::shared_ptr<PendingReply>>(page_call.reply)](Reply result) {
    queue.post_task([pending = std::move(*slot), result = std::move(result)] { pending->answer(result); });
  };
  if (is_shell_call(page_call.name)) {
    if (!shell_call_allowed(page_call.name)) {
      answer(fail(acl_refusal_text(page_call.name)));
    } else {
      answer(run_shell_call(page_call.name, page_call.args, page_call.unreadable_args, desktop_, context_));
    }
  } else {
    Call call;
    call.name = page_call.name;
    call.args = std::move(page_call.args);
    call.unreadable_args = std::move(page_call.unreadable_args);
    call.window = "main";
    call.reply = answer;
    if (!dispatcher_.invoke(call)) answer(fail(Dispatcher::not_found_text(page_call.name)));
  }
  in_call_ = false;
  // Events posted before this call's reply reach the page first.
  queue.drain();
}

}  // namespace orvik::shell
