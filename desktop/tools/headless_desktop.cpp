/*
 * Turns every desktop effect into a JSON line for a callback and answers dialogs with values fixed
 * at construction. Window calls share one path, window_action, which checks the label before it
 * prints. Stream frames skip JSON parsing when a line printer was given, and such lines may stay
 * held until end_frame_batch runs.
 */
#include "tools/headless_desktop.h"

#include <cstdlib>
#include <cstdio>

#include "core/json_write.h"

namespace orvik {

using nlohmann::json;

HeadlessDesktop::HeadlessDesktop(Printer print, std::optional<std::string> pick_file_answer,
                                 std::optional<std::string> pick_save_answer, LinePrinter print_line,
                                 std::function<void()> end_batch)
    : print_(std::move(print)),
      print_line_(std::move(print_line)),
      end_batch_(std::move(end_batch)),
      pick_file_answer_(std::move(pick_file_answer)),
      pick_save_answer_(std::move(pick_save_answer)) {}

void HeadlessDesktop::emit(std::string_view event, const json& payload) {
  print_(json{{"event", event}, {"payload", payload}});
}

// A frame is JSON text as the writer writes it already, so it goes into the
// line as it stands: the same bytes as reading it and writing it again.
void HeadlessDesktop::emit_frame(std::string_view event, std::shared_ptr<const std::string> payload_json,
                                 std::shared_ptr<DeliveryWindow> window) {
  // The base class receives both pointers by move, so this path has to return before the code
  // below uses them.
  if (!print_line_) {
    DesktopPort::emit_frame(event, std::move(payload_json), std::move(window));
    return;
  }
  // Only the event name needs escaping: event "x" with payload {"a":1} becomes
  // {"event":"x","payload":{"a":1}}.
  std::string head = "{\"event\":";
  append_json_string(head, event);
  head += ",\"payload\":";
  print_line_(head, *payload_json, "}");
  // Reports the payload's size alone, without head and tail, and only once the printer has
  // returned.
  window->taken(payload_json->size());
}

void HeadlessDesktop::end_frame_batch() {
  // The callback is empty by default, and calling an empty std::function throws.
  if (end_batch_) end_batch_();
}

bool HeadlessDesktop::has_window(std::string_view label) { return label == "main"; }

Status HeadlessDesktop::window_action(std::string_view action, std::string_view label, json extra) {
  // Checked before printing, so a call for an unknown window leaves no line behind.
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
  // No configured answer is still a success: the empty optional stands for a cancelled dialog.
  return pick_file_answer_;
}

Result<std::optional<std::string>> HeadlessDesktop::save_dialog(std::string_view title,
                                                                std::string_view suggested_name) {
  print_(json{{"shell", "pick_save"}, {"title", title}, {"suggestedName", suggested_name}});
  return pick_save_answer_;
}

void HeadlessDesktop::exit(int code) {
  print_(json{{"shell", "exit"}, {"code", code}});
  // _Exit need not flush stdio, so without this the exit line could be lost in the buffer.
  std::fflush(stdout);
  std::_Exit(code);
}

}  // namespace orvik
