#pragma once
// The application handle that every command receives: the context, the
// shared states, the asynchronous runtime and the desktop shell, all given
// as it is built.
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/app_context.h"
#include "app/desktop_port.h"
#include "app/shared_states.h"
#include "runtime/runtime.h"

namespace orvik {

class App {
 public:
  App(AppContext context, DesktopPort& desktop, Runtime& runtime, SharedStates states)
      : context_(std::move(context)), states_(std::move(states)), desktop_(desktop), runtime_(runtime) {}
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  const AppContext& context() const { return context_; }
  DesktopPort& desktop() { return desktop_; }
  Runtime& runtime() { return runtime_; }
  const SharedStates& states() const { return states_; }

  void emit(std::string_view event, const nlohmann::json& payload) { desktop_.emit(event, payload); }
  void emit_frame(std::string_view event, std::shared_ptr<const std::string> payload_json,
                  std::shared_ptr<DeliveryWindow> window) {
    desktop_.emit_frame(event, std::move(payload_json), std::move(window));
  }
  void end_frame_batch() { desktop_.end_frame_batch(); }

 private:
  AppContext context_;
  SharedStates states_;
  DesktopPort& desktop_;
  Runtime& runtime_;
};

}  // namespace orvik
