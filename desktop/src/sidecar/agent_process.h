#pragma once
// A local agent process this console started: a child of this process that
// leads a process group of its own, which holds the agent and the workers it
// starts. The group is the agent's tree. The process id is kept only until
// the child is reaped, so nothing here ever signals a process this console
// did not start, nor a reused id.
//
// The agent also gets a lifeline: the reading end of a pipe whose writing
// end only this handle holds. When the handle goes, or this process ends in
// any way (a kill included), the agent reads the end of the pipe and stops
// with its workers; unlike a process id, the pipe cannot be reused.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/child_process.h"
#include "core/result.h"

namespace orvik {

// The agent's descriptor of its lifeline, named to it in its environment.
inline constexpr int kLifelineFd = 3;
inline constexpr const char* kLifelineVariable = "YASKEL_LIFELINE_FD";

class AgentProcess {
 public:
  // Starts `program` without arguments, working in `folder`, as the leader
  // of a new process group, its environment `environment` ("NAME=value"
  // entries) with YASKEL_LIFELINE_FD=3 in place of any it had, its standard
  // streams this process's own, its lifeline as descriptor 3 and no other
  // descriptor of this process. Fails with the system's error text.
  static Result<AgentProcess> launch(const std::filesystem::path& program, const std::filesystem::path& folder,
                                     const std::vector<std::string>& environment);

  // Takes over `leader`, a child that leads its own group (one without a
  // lifeline).
  explicit AgentProcess(ChildProcess leader) : leader_(std::move(leader)) {}
  AgentProcess(AgentProcess&& other) noexcept;
  AgentProcess& operator=(AgentProcess&& other) noexcept;
  AgentProcess(const AgentProcess&) = delete;
  AgentProcess& operator=(const AgentProcess&) = delete;
  // Dropping a handle neither signals nor reaps (keep it until reaped); it
  // lets go of the lifeline, which the agent takes as its cue to stop.
  ~AgentProcess();

  // The leader's id; -1 once reaped.
  pid_t pid() const { return leader_.pid(); }

  // Ends the whole group: SIGTERM to it, up to `grace` for the leader to
  // end, then SIGKILL to whatever is left of it, then the leader reaped and
  // the lifeline let go. Blocks until then.
  void stop_group(std::chrono::milliseconds grace);

  // Reaps the leader when it has ended by itself; true when it is gone.
  // Never signals.
  bool reap_if_ended();

 private:
  AgentProcess(ChildProcess leader, int lifeline) : leader_(std::move(leader)), lifeline_(lifeline) {}
  void let_go_of_lifeline();

  ChildProcess leader_;
  int lifeline_ = -1;
};

}  // namespace orvik
