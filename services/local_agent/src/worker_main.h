#pragma once
// The worker process of one run: reads its job from standard input, does
// each step as a local, harmless simulated action (timed progress, then a
// text file written into the run's private folder) and reports on standard
// output. It runs no other program and touches nothing outside that folder.
#include <string>

#include "local_agent/worker_protocol.h"

namespace orvik::agent {

// The program's mode switch: `yaskel_server --worker`.
inline constexpr const char* kWorkerFlag = "--worker";

int worker_main();

// The text a step writes; `done` holds the reports of the steps before it.
std::string step_text(const WorkerJob& job, const PlanStep& step, const std::vector<WorkerReport>& done);

}  // namespace orvik::agent
