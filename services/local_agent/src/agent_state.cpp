/*
 * Runs one smoke evaluation at a time on a member thread and keeps the latest result under a
 * mutex.
 */
#include "local_agent/agent_state.h"

namespace orvik::agent {

AgentState::~AgentState() {
  if (smoke_thread_.joinable()) smoke_thread_.join();
}

bool AgentState::start_smoke(std::function<nlohmann::ordered_json()> work,
                             std::function<void(const nlohmann::ordered_json&)> then) {
  // Tests and sets in one step, so two simultaneous callers cannot both go on.
  if (smoke_running_.exchange(true)) return false;
  if (smoke_thread_.joinable()) smoke_thread_.join();  // the one before, already done
  smoke_thread_ = std::thread([this, work = std::move(work), then = std::move(then)] {
    auto result = work();
    {
      // Released before `then` runs, so `then` can call last_smoke.
      std::lock_guard lock(smoke_mutex_);
      last_smoke_ = result;
    }
    smoke_running_ = false;
    then(result);
  });
  return true;
}

std::optional<nlohmann::ordered_json> AgentState::last_smoke() const {
  std::lock_guard lock(smoke_mutex_);
  return last_smoke_;
}

}  // namespace orvik::agent
