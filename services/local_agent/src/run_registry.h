#pragma once
// The runs of this agent: at most one under way, the ones before it kept
// for the replay list.
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include <nlohmann/json.hpp>

#include "local_agent/run.h"

namespace orvik::agent {

class RunRegistry {
 public:
  static constexpr std::size_t kHistoryLimit = 200;

  ~RunRegistry();  // stop_all()

  // A new run, not started yet; nothing while another run is under way
  // (`busy` then names it).
  std::shared_ptr<Run> begin(Plan plan, const RunPlace& place, std::string& busy);
  // The run under way, if any.
  std::shared_ptr<Run> active() const;
  // Newest first.
  std::vector<nlohmann::ordered_json> history() const;
  struct Counts {
    std::size_t total = 0, succeeded = 0, killed = 0, failed = 0;
  };
  Counts counts() const;
  // Kills every run and waits for their threads.
  void stop_all();

 private:
  // Moves an ended run into the history and returns it (to be joined).
  std::shared_ptr<Run> settle_locked();

  mutable std::mutex mutex_;
  std::uint64_t next_ = 1;
  std::shared_ptr<Run> active_;
  std::deque<std::shared_ptr<Run>> history_;
};

}  // namespace orvik::agent
