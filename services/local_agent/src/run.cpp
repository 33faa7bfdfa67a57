/*
 * Drives one worker process from job to final status. The run's thread executes body(): it spawns
 * the worker, sends it the job line, turns each report into frames and journal entries through
 * handle(), and settles the outcome once the output ends. Other threads reach in through kill(),
 * approve() and the getters, and meet that thread at mutex_, which guards the status, the gate and
 * the worker pointer. The mutex is not recursive, and frames are emitted with it released, so a
 * sink may call the getters.
 */
#include "local_agent/run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "core/utf8.h"
#include "local_agent/utf8_text.h"
#include "local_agent/worker_process.h"
#include "local_agent/worker_protocol.h"

namespace orvik::agent {

namespace {

using json = nlohmann::ordered_json;

std::string plural_summary(const Plan& plan) {
  return "拆解目标「" + first_chars(plan.goal, 40) + "」为 " + std::to_string(plan.steps.size()) + " 步";
}

}  // namespace

std::string_view run_status_name(RunStatus status) {
  switch (status) {
    case RunStatus::pending: return "pending";
    case RunStatus::running: return "running";
    case RunStatus::awaiting_approval: return "awaiting_approval";
    case RunStatus::succeeded: return "succeeded";
    case RunStatus::failed: return "failed";
    case RunStatus::killed: return "killed";
  }
  return "failed";
}

Run::Run(std::string run_id, Plan plan, RunPlace place)
    : id_(std::move(run_id)), plan_(std::move(plan)), place_(std::move(place)), created_at_(now_seconds()) {}

Run::~Run() {
  // The kill comes first because a worker waiting at its gate could keep the join waiting; a
  // std::thread destroyed while joinable would end the program.
  kill();
  join();
}

void Run::start(RunSink sink) {
  // Set before the thread exists, so body() can read it without a lock.
  sink_ = std::move(sink);
  thread_ = std::thread([this] { body(); });
}

void Run::join() {
  if (thread_.joinable()) thread_.join();
}

void Run::kill() {
  std::lock_guard lock(mutex_);
  // Remembered even when there is no worker yet; body() checks it when it publishes one.
  kill_asked_ = true;
  if (worker_) worker_->kill();
}

bool Run::wait_ended(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  // The predicate covers a run that ended before the call as well as spurious wakeups. A run that
  // was never started returns false after the full limit.
  return ended_changed_.wait_for(lock, limit, [&] { return ended_; });
}

RunStatus Run::status() const {
  std::lock_guard lock(mutex_);
  return status_;
}

void Run::set_status(RunStatus status) {
  std::lock_guard lock(mutex_);
  status_ = status;
}

std::optional<PendingApproval> Run::pending() const {
  std::lock_guard lock(mutex_);
  return pending_;
}

std::optional<pid_t> Run::worker_pid() const {
  std::lock_guard lock(mutex_);
  return worker_pid_;
}

std::optional<std::string> Run::approve(std::optional<std::string_view> approval_id) {
  std::lock_guard lock(mutex_);
  // Without an id, whichever gate is waiting is approved. A given id must match, so a late answer
  // to an earlier gate does not open the next one.
  if (!pending_ || !worker_ || (approval_id && *approval_id != pending_->approval_id)) return std::nullopt;
  std::string approved = pending_->approval_id;
  // The gate is cleared only after the line was sent, so a failed send leaves it pending. The lock
  // is held throughout: the worker's next approval report cannot set a new gate that the reset
  // below would wipe.
  if (!worker_->send_line(kApproveLine)) return std::nullopt;
  pending_.reset();
  status_ = RunStatus::running;
  return approved;
}

json Run::record() const {
  std::lock_guard lock(mutex_);
  return {{"run_id", id_},
          {"ts", created_at_},
          {"goal", first_chars(plan_.goal, 120)},
          {"status", run_status_name(status_)},
          {"steps", plan_.steps.size()},
          {"steps_done", steps_done_},
          {"artifacts", artifact_ids_}};
}

void Run::emit(json frame) {
  if (sink_.frame) sink_.frame(frame);
}

void Run::emit_event(const std::string& method, const std::string& node, json data) {
  data["run_id"] = id_;
  emit({{"type", "event"}, {"method", method}, {"namespace", node}, {"data", std::move(data)}});
}

json Run::tree_frame() const {
  json nodes = json::array();
  for (const PlanNode& node : plan_.nodes) nodes.push_back(node_json(node));
  json waiting = json::array();
  // pending() takes mutex_ itself, so tree_frame() must not be called with it held.
  if (auto gate = pending())
    waiting.push_back({{"approval_id", gate->approval_id}, {"step", gate->step}, {"title", gate->title}});
  return {{"type", "tree"},       {"run_id", id_},
          {"nodes", nodes},       {"thought_chain", plan_.thought},
          {"llm_enabled", false}, {"awaiting_approval", waiting}};
}

void Run::body() {
  place_.journal->evolve(EvolutionKind::plan, plural_summary(plan_), plan_.thought, "planner");
  place_.journal->audit("run_started", "开始执行：" + first_chars(plan_.goal, 80), id_);
  emit(tree_frame());
  emit({{"type", "orvik_start"},
        {"run_id", id_},
        {"status", "已拆解为 " + std::to_string(plan_.steps.size()) + " 步，开始执行"}});

  folder_ = place_.folder / id_;
  std::error_code made;
  std::filesystem::create_directory(folder_, made);
  std::filesystem::permissions(folder_, std::filesystem::perms::owner_all, made);
  std::string spawn_error;
  // An error in `made` skips the spawn, and its message then stands in for the spawn error.
  std::unique_ptr<WorkerProcess> worker = made ? nullptr : WorkerProcess::spawn(spawn_error);
  if (made) spawn_error = made.message();
  // Stays -1 when no worker ran, which rules out success below.
  int exit_code = -1;
  if (worker) {
    // Kept because ownership moves to worker_. Only this thread takes the worker out again, so the
    // pointer stays valid for reading without the lock.
    WorkerProcess* process = worker.get();
    bool kill_now = false;
    {
      std::lock_guard lock(mutex_);
      worker_ = std::move(worker);
      worker_pid_ = process->pid();
      status_ = RunStatus::running;
      // Read in the same locked section that publishes worker_: a kill() before it leaves the
      // flag, a kill() after it finds the worker, so none is lost.
      kill_now = kill_asked_;
    }
    if (kill_now) process->kill();
    WorkerJob job{::getpid(), folder_.string(), place_.tick, plan_.goal, plan_.steps};
    process->send_line(job_line(job));
    while (auto line = process->read_line()) {
      // Lines that do not parse as a report are skipped.
      if (auto report = parse_report(*line)) handle(*report);
    }
    exit_code = process->wait();
    // Reaped: its pipes go now, not when the run leaves the history.
    std::unique_ptr<WorkerProcess> ended;
    {
      std::lock_guard lock(mutex_);
      // Taken out under the lock, so kill() and approve() find no worker from here on; it is
      // destroyed after the lock is released.
      ended = std::move(worker_);
    }
  } else {
    error_ = "无法启动执行进程：" + spawn_error;
  }

  bool killed = false;
  RunStatus final_status;
  {
    std::lock_guard lock(mutex_);
    // A kill asked for before this point wins, even if the worker had finished. Success needs both
    // exit code 0 and all steps counted: with 3 of 4 artifacts accepted the run fails although the
    // worker exited with 0.
    killed = kill_asked_;
    pending_.reset();
    if (killed) {
      final_status = RunStatus::killed;
    } else if (exit_code == 0 && steps_done_ == plan_.steps.size()) {
      final_status = RunStatus::succeeded;
    } else {
      final_status = RunStatus::failed;
    }
  }
  // Takes mutex_ itself, hence after the block above.
  std::string detail = end_detail(exit_code);
  if (final_status == RunStatus::succeeded) {
    emit({{"type", "done"},
          {"run_id", id_},
          {"status", "succeeded"},
          {"steps", plan_.steps.size()},
          {"artifacts", artifact_ids_}});
    place_.journal->evolve(
        EvolutionKind::execute,
        "完成 " + std::to_string(plan_.steps.size()) + " 步，产物 " + std::to_string(artifact_ids_.size()) + " 个",
        detail, "worker");
  } else if (final_status == RunStatus::killed) {
    // No "done": a stopped run did not complete.
    emit_event("run.killed", "__orvik__", {{"steps_done", steps_done_}});
    place_.journal->evolve(EvolutionKind::execute, "任务被中止（已完成 " + std::to_string(steps_done_) + " 步）",
                           detail, "kill", true);
  } else {
    // Steps done is also the index of the first step not done. With 4 of 4 done and a bad exit
    // code, index 4 would be past the end, so the last step gets the error.
    std::size_t at = std::min(steps_done_, plan_.steps.size() - 1);
    emit_event("tool.error", plan_.steps[at].node_id, {{"message", error_.empty() ? detail : error_}});
    place_.journal->evolve(EvolutionKind::execute, "执行出错", error_.empty() ? detail : error_, "worker", true);
  }
  place_.journal->audit("run_" + std::string(run_status_name(final_status)), detail, id_);
  {
    std::lock_guard lock(mutex_);
    // Published after the frames and journal entries, so whoever sees the run as ended finds them
    // written.
    status_ = final_status;
    ended_ = true;
  }
  ended_changed_.notify_all();
  // Called on the run's own thread, so it must not join this run, nor call RunRegistry::begin,
  // which joins the run it settles.
  if (sink_.end) sink_.end();
}

std::string Run::end_detail(int exit_code) const {
  std::lock_guard lock(mutex_);
  return "运行 " + id_ + "：完成 " + std::to_string(steps_done_) + "/" + std::to_string(plan_.steps.size()) +
         " 步，执行进程结束码 " + std::to_string(exit_code);
}

void Run::handle(const WorkerReport& report) {
  // Step numbers are 1-based and come from another process; 0 or a number past the plan would
  // index outside the steps.
  if (report.step == 0 || report.step > plan_.steps.size()) return;
  const PlanStep& step = plan_.steps[report.step - 1];
  switch (report.kind) {
    case WorkerReport::Kind::started:
      emit_event("tool.started", step.node_id, {{"verb", step.verb}, {"step", step.number}, {"title", step.title}});
      break;
    case WorkerReport::Kind::approval: {
      PendingApproval gate{"apr-" + id_ + "-" + std::to_string(step.number), step.number, step.title, now_seconds()};
      {
        std::lock_guard lock(mutex_);
        // Stored before the request is emitted, so a client that answers at once finds the gate,
        // and the tree frame below lists it.
        pending_ = gate;
        status_ = RunStatus::awaiting_approval;
      }
      place_.journal->audit("approval_requested", "等待审批：" + step.title, id_);
      emit_event("input.approval_request", step.node_id,
                 {{"approval_id", gate.approval_id}, {"step", step.number}, {"title", step.title}});
      emit(tree_frame());
      break;
    }
    case WorkerReport::Kind::progress:
      emit_event("tool.progress", step.node_id, {{"step", step.number}, {"percent", report.percent}});
      break;
    case WorkerReport::Kind::finished: finish_step(report); break;
    // Only remembered; body() reports it if the run fails.
    case WorkerReport::Kind::error: error_ = report.message; break;
  }
}

// Counts a step only once its file is accepted. The early returns leave steps_done_ short, so the
// run ends as failed even if the worker exits with 0.
void Run::finish_step(const WorkerReport& report) {
  const PlanStep& step = plan_.steps[report.step - 1];
  // The worker names only the file the plan gave it; anything else is not taken.
  if (report.file != step.file) {
    error_ = "执行进程报告了计划之外的文件";
    return;
  }
  Artifact artifact;
  artifact.upload_id = "up-" + id_ + "-" + std::to_string(step.number);
  char number[8];
  std::snprintf(number, sizeof number, "%02zu", step.number);
  artifact.name = id_ + "-" + number + "-" + file_safe(step.title, 24) + ".md";
  artifact.run_id = id_;
  artifact.path = folder_ / step.file;
  artifact.size = report.size;
  artifact.sha256 = report.sha256;
  artifact.created_at = now_seconds();
  std::string problem;
  if (!read_recorded(artifact, problem)) {
    error_ = "产物核验失败：" + problem;
    return;
  }
  // Added before its id enters artifact_ids_, so an id seen in record() is already in the store.
  place_.artifacts->add(artifact);
  {
    std::lock_guard lock(mutex_);
    artifact_ids_.push_back(artifact.upload_id);
    ++steps_done_;
  }
  emit_event("tool.finished", step.node_id, {{"step", step.number}, {"artifact", artifact_json(artifact)}});
  finished_nodes_.insert(step.node_id);
  // A group, then its department, is done when everything under it is.
  auto parent_of = [&](const std::string& id) {
    for (const PlanNode& node : plan_.nodes) {
      if (node.node_id == id) return node.parent;
    }
    return std::string();
  };
  // Climbs from the step's group and stops at the first node with an unfinished child. If step 2
  // is the only agent in docs/team, finishing it reports docs/team and then docs. The insert also
  // keeps a node from being reported twice.
  for (std::string node = parent_of(step.node_id); !node.empty() && node != "__orvik__"; node = parent_of(node)) {
    bool all_done = std::all_of(plan_.nodes.begin(), plan_.nodes.end(), [&](const PlanNode& child) {
      return child.parent != node || finished_nodes_.count(child.node_id) > 0;
    });
    if (!all_done || !finished_nodes_.insert(node).second) break;
    emit_event("node.status", node, {{"status", "success"}});
  }
}

}  // namespace orvik::agent
