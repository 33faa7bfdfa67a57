#pragma once
// The local agent that this console started: its access token, its process
// and the port it answered on, each an optional value behind its own lock.
// Empty until the first start.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/guarded.h"
#include "sidecar/agent_process.h"

namespace orvik {

class SidecarState {
 public:
  // Set by a start that created a process; never cleared.
  Guarded<std::optional<std::string>> local_token;
  // Set by a start that created a process; taken by the stop.
  Guarded<std::optional<AgentProcess>> child_process;
  // Set by a start that found an agent ready; never cleared.
  Guarded<std::optional<std::uint16_t>> sidecar_port;

  // Puts `process` into child_process. The one it replaces is not stopped:
  // it is kept aside and reaped once it ends (reap_replaced).
  void record_process(AgentProcess process);
  // Takes the process out, leaving the slot empty.
  std::optional<AgentProcess> take_process();
  // Reaps the replaced processes that have ended by now.
  void reap_replaced();
  // Whether child_process holds a process that has not ended (one that has is
  // reaped).
  bool process_running();

  // One start at a time: a start waits (holding no lock) while another one
  // runs. `waited()` tells whether one ran before this one.
  class StartTurn {
   public:
    explicit StartTurn(SidecarState& state);
    ~StartTurn();
    StartTurn(const StartTurn&) = delete;
    StartTurn& operator=(const StartTurn&) = delete;
    bool waited() const { return waited_; }

   private:
    SidecarState& state_;
    bool waited_ = false;
  };

 private:
  Guarded<std::vector<AgentProcess>> replaced_;
  std::mutex start_mutex_;
  std::condition_variable start_done_;
  bool starting_ = false;
};

class App;

// The registered state; any thread after setup.
SidecarState& sidecar_state(App& app);

// Copies of the recorded port and token, the two locks taken one after the
// other, never together.
struct SidecarEndpoint {
  std::optional<std::uint16_t> port;
  std::optional<std::string> token;
};
SidecarEndpoint sidecar_endpoint(App& app);

}  // namespace orvik
