#pragma once
// A desktop port for in-process tests of stream readers: it records every
// emitted app event and lets the test wait for them. Window operations are
// not expected and fail.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/desktop_port.h"

namespace orvik::test {

class EventSink : public DesktopPort {
 public:
  struct Emitted {
    std::string event;
    nlohmann::json payload;
  };

  void emit(std::string_view event, const nlohmann::json& payload) override;

  std::vector<Emitted> events() const;
  // Waits (bounded, for slow machines) until `done` holds for the events so far.
  bool wait_for(const std::function<bool(const std::vector<Emitted>&)>& done,
                std::chrono::seconds bound = std::chrono::seconds(20)) const;
  // Called on the emitting thread after each event is recorded.
  void on_emit(std::function<void(const Emitted&)> hook);

  bool has_window(std::string_view label) override { return label == "main"; }
  Status eval_script(std::string_view, std::string_view) override { return fail("no window"); }
  Status set_title(std::string_view, std::string_view) override { return fail("no window"); }
  Status hide(std::string_view) override { return fail("no window"); }
  Status show(std::string_view) override { return fail("no window"); }
  Status unminimize(std::string_view) override { return fail("no window"); }
  Status focus(std::string_view) override { return fail("no window"); }
  Result<std::optional<std::string>> pick_file(std::string_view) override { return std::optional<std::string>(); }
  Result<std::optional<std::string>> save_dialog(std::string_view, std::string_view) override {
    return std::optional<std::string>();
  }
  void exit(int) override {}

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<Emitted> events_;
  std::function<void(const Emitted&)> hook_;
};

}  // namespace orvik::test
