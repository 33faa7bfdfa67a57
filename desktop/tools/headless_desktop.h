#pragma once
// A stand-in for the desktop shell in the command runner: one window "main"
// that exists only on paper, dialogs answered from the command line, and
// every effect printed as one JSON line.
#include <functional>
#include <optional>
#include <string>

#include "app/desktop_port.h"

namespace orvik {

class HeadlessDesktop : public DesktopPort {
 public:
  using Printer = std::function<void(const nlohmann::json&)>;
  // Prints one line given as its text in three parts (without the line end);
  // it may hold the line back until `end_batch` runs.
  using LinePrinter = std::function<void(std::string_view head, std::string_view body, std::string_view tail)>;

  // With `print_line`, a stream's frames are printed through it as their text
  // stands, and `end_batch` passes on those held at the end of each batch;
  // without, they are read and handed to `print` like every event.
  HeadlessDesktop(Printer print, std::optional<std::string> pick_file_answer,
                  std::optional<std::string> pick_save_answer, LinePrinter print_line = {},
                  std::function<void()> end_batch = {});

  void emit(std::string_view event, const nlohmann::json& payload) override;
  void emit_frame(std::string_view event, std::shared_ptr<const std::string> payload_json,
                  std::shared_ptr<DeliveryWindow> window) override;
  void end_frame_batch() override;
  bool has_window(std::string_view label) override;
  Status eval_script(std::string_view label, std::string_view script) override;
  Status set_title(std::string_view label, std::string_view title) override;
  Status hide(std::string_view label) override;
  Status show(std::string_view label) override;
  Status unminimize(std::string_view label) override;
  Status focus(std::string_view label) override;
  Result<std::optional<std::string>> pick_file(std::string_view title) override;
  Result<std::optional<std::string>> save_dialog(std::string_view title, std::string_view suggested_name) override;
  void exit(int code) override;

 private:
  Status window_action(std::string_view action, std::string_view label,
                       nlohmann::json extra = nlohmann::json::object());

  Printer print_;
  LinePrinter print_line_;
  std::function<void()> end_batch_;
  std::optional<std::string> pick_file_answer_;
  std::optional<std::string> pick_save_answer_;
};

}  // namespace orvik
