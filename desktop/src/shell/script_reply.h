#pragma once
// The page's pending promise of one message it posted: answered with a text
// and released on the main thread only.
#include <webkit2/webkit2.h>

#include <string>

namespace orvik::shell {

class ScriptReply {
 public:
  ScriptReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}
  ~ScriptReply() {
    webkit_script_message_reply_unref(reply_);
    g_object_unref(context_);
  }
  ScriptReply(const ScriptReply&) = delete;
  ScriptReply& operator=(const ScriptReply&) = delete;

  void send(const std::string& text) {
    JSCValue* value = jsc_value_new_string(context_, text.c_str());
    webkit_script_message_reply_return_value(reply_, value);
    g_object_unref(value);
  }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

}  // namespace orvik::shell
