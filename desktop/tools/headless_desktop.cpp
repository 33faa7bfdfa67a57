#include "tools/headless_desktop.h"

#include <cstdlib>
#include <cstdio>

namespace orvik {

using nlohmann::json;

HeadlessDesktop::HeadlessDesktop(Printer print, std::optional<std::string> pick_file_answer,
                                 std::optional<std::string> pick_save_answer)
    : print_(std::move(print)),
      pick_file_answer_(std::move(pick_file_answer)),
      pick_save_answer_(std::move(pick_save_answer)) {}

void HeadlessDesktop::emit(std::string_view event, const json& payload) {
  print_(json{{"event", event}, {"payload", payload}});
}

bool HeadlessDesktop::has_window(std::string_view label) { return label == "main"; }

Status HeadlessDesktop::window_action(std::string_view action, std::string_view label, json extra) {
  if (!has_window(label)) return fail("window not found");
  extra["shell"] = action;
  extra["label"] = label;
  print_(extra);
  return done();
}

Status HeadlessDesktop::eval_script(std::string_view label, std::string_view script) {
  return window_action("eval", label, json{{"script", script}});
}
Status HeadlessDesktop::set_title(std::string_view label, std::string_view title) {
  return window_action("set_title", label, json{{"title", title}});
}
Status HeadlessDesktop::hide(std::string_view label) { return window_action("hide", label); }
Status HeadlessDesktop::show(std::string_view label) { return window_action("show", label); }
Status HeadlessDesktop::unminimize(std::string_view label) { return window_action("unminimize", label); }
Status HeadlessDesktop::focus(std::string_view label) { return window_action("focus", label); }

Result<std::optional<std::string>> HeadlessDesktop::pick_file(std::string_view title) {
  print_(json{{"shell", "pick_file"}, {"title", title}});
  return pick_file_answer_;
}

Result<std::optional<std::string>> HeadlessDesktop::save_dialog(std::string_view title,
                                                                std::string_view suggested_name) {
  print_(json{{"shell", "pick_save"}, {"title", title}, {"suggestedName", suggested_name}});
  return pick_save_answer_;
}

void HeadlessDesktop::exit(int code) {
  print_(json{{"shell", "exit"}, {"code", code}});
  std::fflush(stdout);
  std::_Exit(code);
}

}  // namespace orvik
