/*
 * Shares the agent's process, token and port between starts and stops. A start takes its turn and
 * records its process, a stop takes it out, and a live process displaced by a newer one moves to a
 * side list until reaped.
 */
#include "sidecar/sidecar_state.h"

#include <algorithm>

#include "app/app.h"

namespace orvik {

void SidecarState::record_process(AgentProcess process) {
  std::optional<AgentProcess> previous(std::move(process));
  child_process.with([&](std::optional<AgentProcess>& slot) { slot.swap(previous); });
  // Dropping a live handle would close its lifeline and make that agent stop, so it is kept.
  if (previous && !previous->reap_if_ended())
    replaced_.with([&](std::vector<AgentProcess>& kept) { kept.push_back(std::move(*previous)); });
}

std::optional<AgentProcess> SidecarState::take_process() {
  std::optional<AgentProcess> taken;
  child_process.with([&](std::optional<AgentProcess>& slot) { slot.swap(taken); });
  return taken;
}

void SidecarState::reap_replaced() {
  replaced_.with([](std::vector<AgentProcess>& kept) {
    std::erase_if(kept, [](AgentProcess& process) { return process.reap_if_ended(); });
  });
}

SidecarState::StartTurn::StartTurn(SidecarState& state) : state_(state) {
  std::unique_lock lock(state_.start_mutex_);
  // Checked again after each wake-up: all waiters are notified, and another may have taken the
  // turn first.
  while (state_.starting_) {
    waited_ = true;
    state_.start_done_.wait(lock);
  }
  state_.starting_ = true;
}

SidecarState::StartTurn::~StartTurn() {
  {
    std::lock_guard lock(state_.start_mutex_);
    state_.starting_ = false;
  }
  state_.start_done_.notify_all();
}

bool SidecarState::process_running() {
  return child_process.with([](std::optional<AgentProcess>& slot) { return slot && !slot->reap_if_ended(); });
}

SidecarState& sidecar_state(App& app) { return app.states().get<SidecarState>(); }

SidecarEndpoint sidecar_endpoint(App& app) {
  SidecarState& state = sidecar_state(app);
  SidecarEndpoint endpoint;
  endpoint.port = state.sidecar_port.get();
  endpoint.token = state.local_token.get();
  return endpoint;
}

}  // namespace orvik
