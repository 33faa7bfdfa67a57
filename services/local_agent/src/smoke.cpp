/*
 * Exercises the agent end to end: plans a fixed goal twice, runs it with a real worker process in
 * a scratch folder, then examines the frames, the artifacts and the worker's exit. Each check adds
 * an entry to one list whether it passes or not, so a failure does not hide later results. The
 * overall verdict is the conjunction of them all.
 */
#include "local_agent/smoke.h"

#include <unistd.h>

#include <chrono>
#include <mutex>

#include "local_agent/artifact_store.h"
#include "local_agent/journal.h"
#include "local_agent/planner.h"
#include "local_agent/run.h"

namespace orvik::agent {

namespace {

using json = nlohmann::ordered_json;

// Steps are compared only by count; their titles, departments and approval marks are covered by
// the thought text, which lists them. The size test comes first so the loop can index both node
// lists.
bool same_plan(const Plan& a, const Plan& b) {
  if (a.steps.size() != b.steps.size() || a.nodes.size() != b.nodes.size() || a.thought != b.thought) return false;
  for (std::size_t i = 0; i < a.nodes.size(); ++i) {
    if (node_json(a.nodes[i]) != node_json(b.nodes[i])) return false;
  }
  return true;
}

}  // namespace

json run_smoke(const std::filesystem::path& scratch) {
  auto started = std::chrono::steady_clock::now();
  json checks = json::array();
  auto check = [&](const char* name, bool ok, std::string detail) {
    checks.push_back({{"name", name}, {"ok", ok}, {"detail", std::move(detail)}});
    return ok;
  };

  // Open mode, because no one here calls approve(): the delivery step of a guarded plan would hold
  // the run at its gate.
  Plan plan = plan_goal(kSmokeGoal, PolicyMode::open);
  // Four steps mean two clauses between the two framing steps.
  check("planner_deterministic", same_plan(plan, plan_goal(kSmokeGoal, PolicyMode::open)) && plan.steps.size() == 4,
        std::to_string(plan.steps.size()) + " steps");

  std::error_code ignored;
  std::filesystem::create_directory(scratch, ignored);
  ArtifactStore artifacts;
  Journal journal;
  std::mutex frames_mutex;
  std::vector<json> frames;
  // Declared after the stores and frames it refers to, so it is destroyed before them on an early
  // exit.
  auto run =
      std::make_unique<Run>("smoke", plan, RunPlace{scratch, std::chrono::milliseconds(1), &artifacts, &journal});
  run->start({[&](const json& frame) {
                std::lock_guard lock(frames_mutex);
                frames.push_back(frame);
              },
              nullptr});
  bool ended = run->wait_ended(std::chrono::seconds(60));
  // The thread still has work after it signals the end; once joined, `frames` can be read without
  // the mutex.
  run->join();
  auto pid = run->worker_pid();
  bool succeeded = ended && run->status() == RunStatus::succeeded;
  check("worker_run", succeeded, std::string(run_status_name(run->status())));

  std::size_t finished = 0;
  // Frames such as "tree" have no method, hence the default.
  for (const json& frame : frames) finished += frame.value("method", "") == "tool.finished" ? 1 : 0;
  // The size test guards the access to frames[1].
  bool framed = frames.size() >= 3 && frames.front()["type"] == "tree" && frames[1]["type"] == "orvik_start" &&
                frames.back()["type"] == "done" && finished == plan.steps.size();
  check("plan_stream", framed,
        std::to_string(frames.size()) + " frames, " + std::to_string(finished) + " steps finished");

  std::size_t intact = 0;
  auto items = artifacts.list();
  for (const Artifact& artifact : items) {
    std::string problem;
    intact += read_recorded(artifact, problem) ? 1 : 0;
  }
  check("artifact_digests", !items.empty() && intact == items.size(),
        std::to_string(intact) + "/" + std::to_string(items.size()) + " intact");

  // A process that exited but was not waited for keeps its /proc entry, so a missing entry shows
  // it was reaped.
  bool gone = pid && ::access(("/proc/" + std::to_string(*pid)).c_str(), F_OK) != 0;
  check("worker_reaped", gone, pid ? "pid " + std::to_string(*pid) : "no worker");
  run.reset();
  std::filesystem::remove_all(scratch, ignored);

  bool ok = true;
  for (const json& item : checks) ok = ok && item["ok"].get<bool>();
  auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
  return {{"ok", ok}, {"goal", kSmokeGoal}, {"checks", checks}, {"duration_ms", took}, {"finished_at", iso_time_now()}};
}

}  // namespace orvik::agent
