// The floor of the start-up and event-delivery benchmarks: a bare WebKitGTK
// window doing the console's page work and nothing else. It serves a folder
// through a custom scheme registered as secure and CORS-enabled, each reply
// read whole into memory with the console's headers (its content security
// policy, the origin's CORS grant, no-store), and injects a page interface of
// its own: invoke posts JSON through a script message with reply, and one
// request for events always waits on a second handler (floor_event_road.h),
// whose batches and the events a reply carries ahead of its value go to the
// listeners. It answers the calls of the test page the benchmarks run:
// `test_scenario` (ORVIK_TEST_SCENARIO), `test_report` (printed as the
// console's test build prints it, with the monotonic clock; the report of
// "dom_content_loaded" also as that bare line) and `test_emit_then_reply` (a
// worker thread writes the events with the JSON library and queues them,
// then the reply); with ORVIK_FLOOR_NEURAL_STREAM set, a worker of its own
// reads that event stream from the load's end on (libcurl, the floors'
// splitter and neural frames) and queues each frame as a "neural-frame"
// event; ORVIK_FLOOR_PAGE, a path with its query, is the page loaded in
// place of /index.html, and ORVIK_FLOOR_AT_LOAD a script file evaluated once
// its load has ended; and the start-up calls of the shipped page as the console
// answers them in a fresh home: `app_get_config` (the default settings
// record), `plugin:app|version` and `neural_get_snapshot` (refused for want
// of a device key, in the console's words). The load's end is printed as
// "load_finished"; every other call is refused.
//
//   startup_floor FOLDER POLICY
#include <curl/curl.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include <nlohmann/json.hpp>

#include "floor_event_road.h"
#include "plain_frames.h"
#include "plain_splitter.h"

namespace {

constexpr const char* kOrigin = "orvik://localhost";
std::string folder;
std::string policy;
floor_road::EventRoad road;

constexpr const char* kInterface = R"JS(
(() => {
  const handlers = window.webkit.messageHandlers;
  // every answer is JSON text, as the reply's error message
  const ask = (handler, text) =>
    handler.postMessage(text).then(() => { throw new Error('no answer'); }, (e) => JSON.parse(e.message));
  const invoke = (cmd, args) =>
    ask(handlers.floor, JSON.stringify({ cmd: String(cmd), args: args === undefined ? {} : args })).then((reply) => {
      if (reply.events) deliver(reply.events);
      if (Object.prototype.hasOwnProperty.call(reply, 'err')) throw reply.err;
      return reply.ok;
    });
  // name -> its listeners, in the order they came
  const listeners = new Map();
  const listen = (name, fn) => {
    const list = listeners.get(name) ?? [];
    listeners.set(name, list);
    list.push(fn);
    return () => list.splice(list.indexOf(fn) >>> 0, 1);
  };
  const deliver = (events) => {
    for (let i = 0; i < events.length; i++) {
      const list = listeners.get(events[i].event);
      if (list) for (let j = 0; j < list.length; j++) list[j](events[i]);
    }
  };
  const fetchEvents = () => ask(handlers.floorEvents, '').then((events) => {
    deliver(events);
    fetchEvents();
  });
  Object.defineProperty(window, '__ORVIK_DESKHOST__', {
    value: Object.freeze({ invoke, listen, appVersion: () => invoke('plugin:app|version', {}),
                           convertFileSrc: (p) => 'asset://localhost/' + encodeURIComponent(String(p)) }),
    enumerable: true,
  });
  fetchEvents();
})();
)JS";

const char* mime_of(const std::string& path) {
  for (auto [end, type] : {std::pair{".js", "text/javascript"},
                           {".mjs", "text/javascript"},
                           {".css", "text/css"},
                           {".wasm", "application/wasm"},
                           {".json", "application/json"},
                           {".svg", "image/svg+xml"},
                           {".png", "image/png"},
                           {".html", "text/html"}})
    if (path.ends_with(end)) return type;
  return "application/octet-stream";
}

void serve(WebKitURISchemeRequest* request, gpointer) {
  std::string path = webkit_uri_scheme_request_get_path(request);
  if (path.empty() || path == "/") path = "/index.html";
  gchar* bytes = nullptr;
  gsize length = 0;
  int status = g_file_get_contents((folder + path).c_str(), &bytes, &length, nullptr) ? 200 : 404;
  if (status != 200) bytes = g_strdup(""), length = 0;
  GBytes* data = g_bytes_new_take(bytes, length);
  GInputStream* body = g_memory_input_stream_new_from_bytes(data);
  g_bytes_unref(data);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(body, static_cast<gint64>(length));
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  const char* type = status == 200 ? mime_of(path) : "text/plain";
  webkit_uri_scheme_response_set_content_type(response, type);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", type);
  soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", kOrigin);
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(body);
}

void print_line(const std::string& text) {
  std::puts(text.c_str());
  std::fflush(stdout);
}

// Events from a worker, as an app's worker emits them: each payload built and
// written by the JSON library, the event queued whole; then the call's reply.
void emit_then_reply(std::uint64_t count, WebKitScriptMessageReply* reply) {
  std::thread([count, reply] {
    for (std::uint64_t i = 0; i < count; ++i)
      road.post_event("{\"event\":\"test-evt\",\"payload\":" + nlohmann::json{{"i", i}}.dump() + "}");
    road.post_reply(reply, std::to_string(count));
  }).detach();
}

// A neural subscription's frames as the page receives them, one event each.
struct NeuralReader {
  orvik::bench::PlainSplitter splitter;
  std::optional<std::string> cursor;
  std::uint64_t frames = 0;

  void on_event(const orvik::bench::PlainEvent& e) {
    ++frames;
    if (e.id) cursor = e.id;
    road.post_event("{\"event\":\"neural-frame\",\"payload\":" +
                    orvik::bench::plain_neural_frame({"floor-1", e.event, e.id, cursor, frames, 0},
                                                     orvik::bench::plain_data_json(e.data)) +
                    "}");
  }

  static std::size_t on_body(char* bytes, std::size_t size, std::size_t count, void* self) {
    auto* reader = static_cast<NeuralReader*>(self);
    reader->splitter.feed(std::string_view(bytes, size * count),
                          [reader](const orvik::bench::PlainEvent& e) { reader->on_event(e); });
    return size * count;
  }
};

void read_neural_stream(std::string url) {
  std::thread([url = std::move(url)] {
    NeuralReader reader;
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &NeuralReader::on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reader);
    curl_easy_perform(curl);
    curl_easy_cleanup(curl);
  }).detach();
}

// The settings record of a fresh home, as the console answers it.
std::string default_config() {
  return nlohmann::json{{"theme", "dark"},
                        {"notificationsEnabled", true},
                        {"minimizeToTray", true},
                        {"apiBaseUrl", ORVIK_FLOOR_API_BASE},
                        {"tenantId", "default"},
                        {"dataMode", "controlled"},
                        {"layout", nlohmann::json::object()}}
      .dump();
}

// A fresh home holds no device key: the console refuses the neural tab's
// first snapshot with this error before it reaches the network.
constexpr const char* kNoKey =
    "PERMISSION_DENIED: 未配置 cmdcenter（快照/事件/任务命令） 身份——到「桌面能力」页的「服务连接」粘贴设备 Key "
    "即可（企业受管环境由启动器注入，无需手工配置）";

// The value of one call of the page as JSON text, or nothing for a refused one.
std::optional<std::string> value_of(const std::string& cmd, const nlohmann::json& args) {
  if (cmd == "test_scenario") {
    const char* text = std::getenv("ORVIK_TEST_SCENARIO");
    nlohmann::json scenario = nlohmann::json::parse(text ? text : "", nullptr, false);
    return (scenario.is_discarded() ? nlohmann::json{{"name", "idle"}} : scenario).dump();
  }
  if (cmd == "test_report" && args.is_object()) {
    std::string name = args.value("name", "");
    if (name == "dom_content_loaded") print_line(name);
    auto at = std::chrono::steady_clock::now().time_since_epoch();
    print_line(nlohmann::json{{"report", name},
                              {"value", args.value("value", nlohmann::json())},
                              {"at_ns", std::chrono::duration_cast<std::chrono::nanoseconds>(at).count()}}
                   .dump());
    return "null";
  }
  if (cmd == "app_get_config") return default_config();
  if (cmd == "plugin:app|version") return nlohmann::json(ORVIK_FLOOR_VERSION).dump();
  return std::nullopt;
}

gboolean on_call(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer) {
  char* text = jsc_value_to_string(message);
  nlohmann::json call = nlohmann::json::parse(text, nullptr, false);
  g_free(text);
  std::string cmd = call.is_object() ? call.value("cmd", "") : "";
  const nlohmann::json args = call.is_object() && call.contains("args") ? call["args"] : nlohmann::json::object();
  webkit_script_message_reply_ref(reply);
  if (cmd == "test_emit_then_reply" && args.is_object()) {
    emit_then_reply(args.value("count", std::uint64_t{0}), reply);
  } else if (cmd == "neural_get_snapshot") {
    floor_road::answer(reply, nlohmann::json{{"err", kNoKey}}.dump());
  } else if (std::optional<std::string> value = value_of(cmd, args)) {
    road.reply_now(reply, std::move(*value));
  } else {
    floor_road::answer(reply, R"({"err":"not in the floor"})");
  }
  return TRUE;
}

gboolean on_events_wanted(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply* reply, gpointer) {
  road.request(webkit_script_message_reply_ref(reply));
  return TRUE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  std::puts("load_finished");
  std::fflush(stdout);
  // as a driver evaluates its script once the console's load has ended
  gchar* script = nullptr;
  const char* at_load = std::getenv("ORVIK_FLOOR_AT_LOAD");
  if (at_load != nullptr && g_file_get_contents(at_load, &script, nullptr, nullptr)) {
    webkit_web_view_evaluate_javascript(view, script, -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    g_free(script);
  }
  static bool reading = false;
  const char* stream = std::getenv("ORVIK_FLOOR_NEURAL_STREAM");
  if (stream != nullptr && !std::exchange(reading, true)) read_neural_stream(stream);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || !gtk_init_check(&argc, &argv)) return 2;
  curl_global_init(CURL_GLOBAL_DEFAULT);
  folder = argv[1];
  policy = argv[2];
  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(context, "orvik", serve, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "orvik");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "orvik");
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitUserScript* script = webkit_user_script_new(kInterface, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "floor", nullptr);
  g_signal_connect(content, "script-message-with-reply-received::floor", G_CALLBACK(on_call), nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "floorEvents", nullptr);
  g_signal_connect(content, "script-message-with-reply-received::floorEvents", G_CALLBACK(on_events_wanted), nullptr);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1440, 900);
  GtkWidget* view =
      GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
  webkit_settings_set_enable_webgl(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)), TRUE);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  const char* page = std::getenv("ORVIK_FLOOR_PAGE");
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), (std::string(kOrigin) + (page ? page : "/index.html")).c_str());
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
