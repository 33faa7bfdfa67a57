#pragma once
// One run of a plan: its worker process, the plan-stream frames made from
// the worker's reports, its approval gate and its kill. The run's thread
// reads the worker; every other call may come from any thread.
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "local_agent/artifact_store.h"
#include "local_agent/journal.h"
#include "local_agent/planner.h"

namespace orvik::agent {

class WorkerProcess;

enum class RunStatus { pending, running, awaiting_approval, succeeded, failed, killed };
std::string_view run_status_name(RunStatus status);

struct RunSink {
  std::function<void(const nlohmann::ordered_json& frame)> frame;
  std::function<void()> end;  // after the last frame
};

struct RunPlace {
  std::filesystem::path folder;  // the run's own folder is made inside it
  std::chrono::milliseconds tick{300};
  ArtifactStore* artifacts = nullptr;
  Journal* journal = nullptr;
};

struct PendingApproval {
  std::string approval_id;
  std::size_t step = 0;
  std::string title;
  std::int64_t requested_at = 0;
};

class Run {
 public:
  Run(std::string run_id, Plan plan, RunPlace place);
  ~Run();  // kills and joins
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  const std::string& id() const { return id_; }
  const Plan& plan() const { return plan_; }

  // Starts the run's thread; frames go to the sink from it.
  void start(RunSink sink);
  // Ends the worker at once; frames stop with a "run.killed" event.
  void kill();
  // True when the run ended (its worker reaped) within the limit.
  bool wait_ended(std::chrono::milliseconds limit);
  void join();

  RunStatus status() const;
  std::optional<PendingApproval> pending() const;
  // Lets the worker go on past its gate; the id approved, when one waited.
  std::optional<std::string> approve(std::optional<std::string_view> approval_id);
  std::optional<pid_t> worker_pid() const;
  // The replay list's entry.
  nlohmann::ordered_json record() const;

 private:
  void body();
  void handle(const struct WorkerReport& report);
  void finish_step(const struct WorkerReport& report);
  void emit(nlohmann::ordered_json frame);
  void emit_event(const std::string& method, const std::string& node, nlohmann::ordered_json data);
  nlohmann::ordered_json tree_frame() const;
  void set_status(RunStatus status);
  std::string end_detail(int exit_code) const;

  const std::string id_;
  const Plan plan_;
  const RunPlace place_;
  const std::int64_t created_at_;
  std::filesystem::path folder_;
  RunSink sink_;
  std::thread thread_;

  mutable std::mutex mutex_;
  std::condition_variable ended_changed_;
  RunStatus status_ = RunStatus::pending;
  bool kill_asked_ = false;
  bool ended_ = false;
  std::optional<PendingApproval> pending_;
  std::unique_ptr<WorkerProcess> worker_;
  std::optional<pid_t> worker_pid_;
  std::vector<std::string> artifact_ids_;
  std::size_t steps_done_ = 0;
  std::string error_;
  // Read and written on the run's thread only.
  std::set<std::string> finished_nodes_;
};

}  // namespace orvik::agent
