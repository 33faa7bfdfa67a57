#pragma once
// What went wrong in the page, as a user's console would show it: uncaught
// errors, unhandled rejections, console.error calls, resources that failed to
// load, content-policy violations, and the page's process ending. A user
// script of the driver's own (outside the page's content policy) reports them
// through a message handler; the list lives here, so it outlasts a reload.
#include <webkit2/webkit2.h>

#include <vector>

#include <nlohmann/json.hpp>

namespace orvik::test {

class PageProblems {
 public:
  // Installs the recording script for every document `view` loads from now on.
  explicit PageProblems(WebKitWebView* view);
  PageProblems(const PageProblems&) = delete;
  PageProblems& operator=(const PageProblems&) = delete;

  // Each {"kind", "message", "where", "page"}, oldest first.
  const std::vector<nlohmann::json>& list() const { return list_; }
  void clear() { list_.clear(); }

 private:
  static void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self);
  static void on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self);

  std::vector<nlohmann::json> list_;
};

}  // namespace orvik::test
