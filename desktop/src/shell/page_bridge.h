#pragma once
// Page <-> native: the injected interface posts each call to a script
// message handler with reply; the shell admits it (permission set), hands it
// to the dispatcher and answers on the main thread through the ordered
// queue. While a modal dialog is open, calls wait for it to close. On a
// second handler the page asks for its events, answered by the event channel.
// When the page's document ends (replaced, or its process gone), what it left
// waiting goes, and replies to its calls carry none of the next one's events.
#include <webkit2/webkit2.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "app/app_context.h"
#include "commands/dispatcher.h"
#include "shell/machine_drawing.h"

namespace orvik::shell {

class GtkDesktop;

class PageBridge {
 public:
  // `drawing`: how this machine draws, which the page's interface tells it.
  PageBridge(WebKitUserContentManager* content, Dispatcher& dispatcher, GtkDesktop& desktop, const AppContext& context,
             MachineDrawing drawing);
  PageBridge(const PageBridge&) = delete;
  PageBridge& operator=(const PageBridge&) = delete;

 private:
  struct PageCall {
    std::string name;
    nlohmann::json args;
    std::vector<std::string> unreadable_args;
    std::shared_ptr<struct PendingReply> reply;
  };

  static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer self);
  static gboolean on_events_wanted(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                   gpointer self);
  void on_page_ended();
  bool from_app_page() const;
  void receive(PageCall call);
  void run(PageCall& call);
  void run_waiting();

  Dispatcher& dispatcher_;
  GtkDesktop& desktop_;
  const AppContext& context_;
  bool in_call_ = false;
  std::deque<PageCall> waiting_;
};

}  // namespace orvik::shell
