#pragma once
// The local agent that the desktop started: token, process and port, each an
// optional value behind its own lock. Empty until the agent is started.
#include <sys/types.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace orvik {

struct SidecarState {
  std::mutex token_mutex;
  std::optional<std::string> token;
  std::mutex process_mutex;
  std::optional<pid_t> process;
  std::mutex port_mutex;
  std::optional<std::uint16_t> port;
};

class App;

// The registered state; any thread after setup.
SidecarState& sidecar_state(App& app);

}  // namespace orvik
