/*
 * Counts the page's WebGL contexts by injecting a script that wraps getContext and leaves a
 * function on window for tests to call. The count belongs to one document, because each new one
 * runs the script afresh.
 */
#include "driver/webgl_census.h"

namespace orvik::test {

namespace {

// getContext returns the same object when asked again, so a context already listed is not added
// twice. made keeps counting collected contexts: three made, one collected and one lost give
// {made: 3, live: 1, lost: 1}.
constexpr const char* kCensus = R"JS((function () {
  'use strict';
  var made = [];
  var get = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (kind) {
    var gl = get.apply(this, arguments);
    if (gl && /webgl/.test(String(kind)) && !made.some(function (ref) { return ref.deref() === gl; })) made.push(new WeakRef(gl));
    return gl;
  };
  window.__driverWebglCensus = function () {
    var held = made.map(function (ref) { return ref.deref(); }).filter(Boolean);
    var live = held.filter(function (gl) { return !gl.isContextLost(); }).length;
    return { made: made.length, live: live, lost: held.length - live };
  };
})();
)JS";

}  // namespace

void install_webgl_census(WebKitWebView* view) {
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  // Document start, so that the wrapper is there before any page script asks for a context.
  WebKitUserScript* script = webkit_user_script_new(kCensus, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

}  // namespace orvik::test
