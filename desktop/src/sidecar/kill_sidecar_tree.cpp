#include "sidecar/kill_sidecar_tree.h"

#include <chrono>
#include <system_error>

#include "app/app.h"
#include "sidecar/agent_log.h"
#include "sidecar/sidecar_state.h"

namespace orvik {

namespace {
// Time for the agent's own clean stop (its server ends its streams, its
// runs' workers are reaped) before the group is killed.
constexpr std::chrono::milliseconds kStopGrace{2000};
}  // namespace

void kill_sidecar_tree(App& app) {
  SidecarState& state = sidecar_state(app);
  std::optional<AgentProcess> process;
  try {
    process = state.take_process();
    state.reap_replaced();
  } catch (const std::system_error&) {
    return;  // an unusable lock: nothing to stop safely
  }
  if (!process) return;
  process->stop_group(kStopGrace);
  agent_log("[sidecar] 已退出并清理进程树");
}

}  // namespace orvik
