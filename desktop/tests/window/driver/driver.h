#pragma once
// The remote control of the driven console: one JSON request per line from
// the test over an inherited socket, one JSON answer line each, everything
// on the window thread through the main loop.
//
//   {"id":1,"op":"wait_load"}               -> {"id":1,"ok":{"uri":..,"title":..}} once the page has loaded
//   {"id":5,"op":"reload"}                  -> the same, once the page has loaded again
//   {"id":2,"op":"eval","script":"return 1+1"} -> {"id":2,"ok":2}
//        the script is the body of an async function run in the page's world;
//        its (awaited) value comes back as JSON, a throw or rejection as {"err":text}
//   {"id":3,"op":"screenshot","path":"/x.png"} -> {"id":3,"ok":{"width":..,"height":..}}
//        the visible part of the web view, written as PNG
//   {"id":4,"op":"problems","clear":true}    -> {"id":4,"ok":[{"kind","message","where","page"}...]}
//
// Answers keep the request's id; they may come out of order (a script that
// never settles never answers). The console ends when the test closes its side.
#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "driver/line_channel.h"
#include "driver/page_problems.h"

namespace orvik::test {

class Driver {
 public:
  Driver(WebKitWebView* view, int fd);
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;

 private:
  struct Pending;

  void handle(const std::string& line);
  void answer(const nlohmann::json& id, const nlohmann::json& value);
  void refuse(const nlohmann::json& id, const std::string& error);
  void eval(const nlohmann::json& id, const std::string& script);
  void screenshot(const nlohmann::json& id, const std::string& path);
  void wait_load(const nlohmann::json& id);
  nlohmann::json page_state() const;

  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static void on_eval_done(GObject* view, GAsyncResult* result, gpointer pending);
  static void on_snapshot_done(GObject* view, GAsyncResult* result, gpointer pending);
  static void on_png_written(GObject*, GAsyncResult* result, gpointer pending);

  WebKitWebView* view_;  // null once the window is gone
  PageProblems problems_;
  LineChannel channel_;
  bool loaded_ = false;
  std::vector<nlohmann::json> load_waiters_;
};

// ORVIK_DRIVER_FD's socket, taken out of the environment; -1 when missing.
int take_driver_fd();

}  // namespace orvik::test
