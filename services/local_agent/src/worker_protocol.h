#pragma once
// What the agent and a run's worker process say to each other, one JSON
// object a line. The agent writes the job first, then one "approve" line
// per approval granted; the worker reports each step's course.
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include <nlohmann/json.hpp>

#include "local_agent/planner.h"

namespace orvik::agent {

struct WorkerJob {
  pid_t agent = 0;     // the worker ends itself when its parent is not this
  std::string folder;  // the run's private folder, where the files go
  std::chrono::milliseconds tick{300};
  std::string goal;
  std::vector<PlanStep> steps;
};

struct WorkerReport {
  enum class Kind { started, progress, approval, finished, error };
  Kind kind = Kind::started;
  std::size_t step = 0;     // 1-based
  int percent = 0;          // progress
  std::string file;         // finished: name inside the folder
  std::uintmax_t size = 0;  // finished
  std::string sha256;       // finished, lower-case hex
  std::string message;      // error
};

inline constexpr const char* kApproveLine = "approve";

std::string job_line(const WorkerJob& job);
std::optional<WorkerJob> parse_job(const std::string& line);
std::string report_line(const WorkerReport& report);
// Nothing for a line that is not a well-formed report.
std::optional<WorkerReport> parse_report(const std::string& line);

}  // namespace orvik::agent
