#pragma once
// Everything the agent's routes share.
#include <atomic>
#include <functional>
#include <thread>
#include <filesystem>
#include <mutex>
#include <optional>

#include <nlohmann/json.hpp>

#include "local_agent/agent_settings.h"
#include "local_agent/artifact_store.h"
#include "local_agent/journal.h"
#include "local_agent/policy.h"
#include "local_agent/run_registry.h"

namespace orvik::agent {

class AgentState {
 public:
  AgentState(AgentSettings settings, std::filesystem::path folder)
      : settings(std::move(settings)), folder(std::move(folder)) {}

  const AgentSettings settings;
  const std::filesystem::path folder;
  Journal journal;
  ArtifactStore artifacts;
  RunRegistry runs;

  PolicyMode policy() const { return policy_.load(); }
  void set_policy(PolicyMode mode) { policy_.store(mode); }
  RunPlace run_place() { return {folder, settings.tick, &artifacts, &journal}; }

  ~AgentState();  // waits for a smoke evaluation under way

  // Runs `work` on a thread of its own unless a smoke evaluation is under
  // way; `work` returns the result kept for the report, and `then` gets it
  // once it is kept, so whoever hears of it finds it in the proof.
  bool start_smoke(std::function<nlohmann::ordered_json()> work,
                   std::function<void(const nlohmann::ordered_json&)> then);
  std::optional<nlohmann::ordered_json> last_smoke() const;

 private:
  std::atomic<PolicyMode> policy_{kDefaultPolicy};
  std::atomic<bool> smoke_running_{false};
  std::thread smoke_thread_;
  mutable std::mutex smoke_mutex_;
  std::optional<nlohmann::ordered_json> last_smoke_;
};

}  // namespace orvik::agent
