#pragma once
// A desktop port for in-process tests of stream readers: it records every
// emitted app event and lets the test wait for them. Frames are kept as the
// payload text they arrive as and read as JSON only when a test looks, so
// the sink costs a stream no more than handing a pointer over. Window
// operations are not expected and fail.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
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
  void emit_frame(std::string_view event, std::shared_ptr<const std::string> payload_json,
                  std::shared_ptr<DeliveryWindow> window) override;

  std::vector<Emitted> events() const;
  std::size_t count() const;
  void clear();
  // Waits (bounded, for slow machines) until `done` holds for the events so far.
  bool wait_for(const std::function<bool(const std::vector<Emitted>&)>& done,
                std::chrono::seconds bound = std::chrono::seconds(20)) const;
  bool wait_for_count(std::size_t count, std::chrono::seconds bound = std::chrono::seconds(20)) const;
  // Frames are taken by the "page" only when the test says so: until then
  // their room stays reserved, as in a page that does not listen.
  void hold_frames(bool hold);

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
  struct Stored {
    std::string event;
    std::shared_ptr<const std::string> text;  // a frame's payload, until read
    nlohmann::json payload;
  };
  void record(Stored stored);
  // The stored events with every frame read as JSON; under the lock.
  const std::vector<Emitted>& read_locked() const;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  mutable std::vector<Stored> stored_;
  mutable std::vector<Emitted> read_;
  mutable std::size_t awaited_count_ = 0;  // 0: every event wakes the waiters
  bool hold_ = false;
  std::vector<std::pair<std::shared_ptr<DeliveryWindow>, std::size_t>> held_;
};

}  // namespace orvik::test
