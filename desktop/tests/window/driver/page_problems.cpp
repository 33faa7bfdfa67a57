/*
 * Collects the page's problems into list_ by two routes. The constructor injects kRecorder and
 * registers a message handler; the script posts each problem as a JSON string, which on_message()
 * parses and appends. A dead web process can't run the script, so on_terminated() builds that
 * entry natively in the same shape.
 */
#include "driver/page_problems.h"

namespace orvik::test {

namespace {

using nlohmann::json;

// Must match the handler name written out inside kRecorder. With a different name the script finds
// no channel and returns at once, so the list would stay empty without any error.
constexpr const char* kChannel = "orvikDriverProblem";

// Runs at document start in the page's own world, so it sees the page's
// errors and wraps the console.error the page calls.
constexpr const char* kRecorder = R"JS((function () {
  'use strict';
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers.orvikDriverProblem;
  if (!channel) return;
  var post = channel.postMessage.bind(channel);
  var stringify = JSON.stringify;
  function text(value) {
    if (value instanceof Error) return value.name + ': ' + value.message + (value.stack ? '\n' + value.stack : '');
    if (typeof value === 'string') return value;
    try { return stringify(value); } catch (e) { return String(value); }
  }
  function record(kind, message, where) {
    try {
      post(stringify({ kind: kind, message: String(message), where: where || '', page: location.href }));
    } catch (e) { /* nothing to report to */ }
  }
  window.addEventListener('error', function (event) {
    if (event instanceof ErrorEvent) {
      record('error', event.error !== undefined && event.error !== null ? text(event.error) : event.message,
             event.filename ? event.filename + ':' + event.lineno + ':' + event.colno : '');
    } else if (event.target && event.target !== window) {
      var t = event.target;
      record('resource', 'failed to load ' + (t.currentSrc || t.src || t.href || t.tagName), t.outerHTML.slice(0, 200));
    }
  }, true);
  window.addEventListener('unhandledrejection', function (event) {
    record('unhandledrejection', text(event.reason), '');
  });
  document.addEventListener('securitypolicyviolation', function (event) {
    record('securitypolicyviolation', event.violatedDirective + ' refused ' + (event.blockedURI || 'inline'),
           event.sourceFile ? event.sourceFile + ':' + event.lineNumber : '');
  });
  var original = console.error;
  console.error = function () {
    record('console.error', Array.prototype.map.call(arguments, text).join(' '), '');
    return original.apply(this, arguments);
  };
})();
)JS";

// Gives the text for a crash entry's "message". Reasons without a case of their own share the
// last, general wording. The strings are literals, so nobody frees them.
const char* termination_text(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED: return "the page's web process crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT: return "the page's web process exceeded its memory limit";
    default: return "the page's web process was ended";
  }
}

}  // namespace

// The signal handlers keep a bare `this` and are not disconnected here, so the object must outlive
// the view and its content manager.
PageProblems::PageProblems(WebKitWebView* view) {
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  // Document start puts the listeners and the console.error wrapper in place before the page's own
  // scripts run. Only the top frame gets them, so a subframe's own errors are not recorded. The
  // two null lists set no limit on the addresses.
  WebKitUserScript* script = webkit_user_script_new(kRecorder, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  // The content manager holds its own reference, so ours can go.
  webkit_user_script_unref(script);
  std::string signal = std::string("script-message-received::") + kChannel;
  // Connected before the handler is registered, so that no message can arrive while nobody
  // listens. The signal's detail, after "::", limits it to this one channel.
  g_signal_connect(content, signal.c_str(), G_CALLBACK(on_message), this);
  webkit_user_content_manager_register_script_message_handler(content, kChannel);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_terminated), this);
}

void PageProblems::on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  // The recorder posts strings only; a value of another type is dropped.
  if (!jsc_value_is_string(value)) return;
  char* text = jsc_value_to_string(value);
  // With exceptions off, bad JSON yields a discarded value, which is not an object and so fails
  // the check below. No exception may travel through the C signal code that called us.
  json problem = json::parse(text, nullptr, false);
  g_free(text);
  if (problem.is_object()) static_cast<PageProblems*>(self)->list_.push_back(std::move(problem));
}

// The address can be null when nothing has been loaded; the entry then has an empty "page", so its
// four keys are still strings.
void PageProblems::on_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer self) {
  const char* uri = webkit_web_view_get_uri(view);
  static_cast<PageProblems*>(self)->list_.push_back(
      json{{"kind", "crash"}, {"message", termination_text(reason)}, {"where", ""}, {"page", uri ? uri : ""}});
}

}  // namespace orvik::test
