#pragma once
// The page's pending promise of one message it posted: answered with a text
// and released on the main thread only.
//
// The text goes back as the reply's error message, which the page's
// interface takes for the answer: WebKit's one way to answer without a
// JavaScript value, which would need a script context. WebKit reads the
// messages in a context of its own and drops it once it has sat idle for
// some seconds. A context held past the handler, or one the shell made,
// puts a second JavaScript VM beside WebKit's on this thread, and the end of
// one VM beside another crashes inside WebKit (in ~VM; the console died
// there). So the shell holds none and makes none.
#include <webkit2/webkit2.h>

#include <string>

namespace orvik::shell {

class ScriptReply {
 public:
  explicit ScriptReply(WebKitScriptMessageReply* reply) : reply_(webkit_script_message_reply_ref(reply)) {}
  ~ScriptReply() { webkit_script_message_reply_unref(reply_); }
  ScriptReply(const ScriptReply&) = delete;
  ScriptReply& operator=(const ScriptReply&) = delete;

  void send(const std::string& text) { webkit_script_message_reply_return_error_message(reply_, text.c_str()); }

 private:
  WebKitScriptMessageReply* reply_;
};

}  // namespace orvik::shell
