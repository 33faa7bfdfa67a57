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
//   {"id":7,"op":"save_dialog"}             -> {"id":7,"ok":{"title":..,"suggested":..,"folder":..,"words":[..]}}
//        the open save dialog, left open, once it has taken its folder, with
//        the text of every label it shows; {"err":..} until then
//   {"id":6,"op":"save_as","path":"/d/x.md"} -> the same, and the dialog
//        answered as a user would: that folder, that name, then 保存
//   {"id":8,"op":"save_cancel"}             -> the same, and the dialog closed with 取消
//   {"id":9,"op":"overwrite","replace":false} -> {"id":9,"ok":{"text":..}}
//        the save dialog's question whether to replace an existing file,
//        answered (replace, or not); {"err":..} while it asks none
//   {"id":10,"op":"resize","width":1024,"height":700} -> {"id":10,"ok":null}
//        the main window asked for that size, as a user dragging its corner;
//        the page sees it a moment later
//   {"id":11,"op":"key","key":"<Control>r"} -> {"id":11,"ok":null}
//        the key pressed and let go on the main window, as the keyboard
//        would (GTK's accelerator form: "F5", "<Control>r")
//   {"id":12,"op":"pointer","x":120,"y":40,"action":"click"} -> {"id":12,"ok":null}
//        the pointer moved to that point of the view and its button clicked,
//        pressed ("press") or let go ("release") there, as the display
//        server's events: the page sees them as a user's
//
// Every page also counts its WebGL contexts for the tests (webgl_census.h).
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
  void save_dialog(const nlohmann::json& id);
  void save_as(const nlohmann::json& id, const std::string& path);
  void save_cancel(const nlohmann::json& id);
  void overwrite(const nlohmann::json& id, bool replace);
  void resize(const nlohmann::json& id, int width, int height);
  void press_key(const nlohmann::json& id, const std::string& key);
  void pointer(const nlohmann::json& id, double x, double y, const std::string& action);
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
