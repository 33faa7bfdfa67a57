/*
 * Hands out runs one at a time and keeps the ended ones. A run that ends stays in active_ until
 * the next begin() moves it to the history, so the readers must allow for an ended run there.
 * Waiting for a run's thread happens outside mutex_, which leaves the registry usable meanwhile.
 */
#include "local_agent/run_registry.h"

namespace orvik::agent {

namespace {

bool has_ended(RunStatus status) {
  return status == RunStatus::succeeded || status == RunStatus::failed || status == RunStatus::killed;
}

}  // namespace

RunRegistry::~RunRegistry() { stop_all(); }

// The caller holds mutex_. Returns null when there is no run or it is still going.
std::shared_ptr<Run> RunRegistry::settle_locked() {
  if (!active_ || !has_ended(active_->status())) return nullptr;
  std::shared_ptr<Run> ended = std::move(active_);
  active_.reset();
  history_.push_front(ended);
  if (history_.size() > kHistoryLimit) history_.pop_back();
  return ended;
}

std::shared_ptr<Run> RunRegistry::begin(Plan plan, const RunPlace& place, std::string& busy) {
  std::shared_ptr<Run> ended;
  std::shared_ptr<Run> run;
  {
    std::lock_guard lock(mutex_);
    // Settled first, so a run that has ended does not count as busy.
    ended = settle_locked();
    if (active_) {
      busy = active_->id();
      return nullptr;
    }
    active_ = std::make_shared<Run>("run-" + std::to_string(next_++), std::move(plan), place);
    run = active_;
  }
  if (ended) ended->join();  // its thread is on its last steps; not waited for under the lock
  return run;
}

std::shared_ptr<Run> RunRegistry::active() const {
  std::lock_guard lock(mutex_);
  if (active_ && has_ended(active_->status())) return nullptr;
  return active_;
}

std::vector<nlohmann::ordered_json> RunRegistry::history() const {
  std::lock_guard lock(mutex_);
  std::vector<nlohmann::ordered_json> items;
  if (active_) items.push_back(active_->record());
  for (const auto& run : history_) items.push_back(run->record());
  return items;
}

RunRegistry::Counts RunRegistry::counts() const {
  Counts counts;
  // history() takes mutex_, so it must not be held here. Runs still going add to the total only.
  for (const auto& item : history()) {
    ++counts.total;
    const auto& status = item["status"];
    if (status == "succeeded") ++counts.succeeded;
    if (status == "killed") ++counts.killed;
    if (status == "failed") ++counts.failed;
  }
  return counts;
}

void RunRegistry::stop_all() {
  std::shared_ptr<Run> active;
  {
    std::lock_guard lock(mutex_);
    // The copy keeps the run alive after the lock is released.
    active = active_;
  }
  if (active) {
    active->kill();
    active->join();
  }
}

}  // namespace orvik::agent
