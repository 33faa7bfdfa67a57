#include "sidecar/agent_process.h"

#include <unistd.h>

#include <utility>

#include "core/env.h"
#include "core/pipe.h"

namespace orvik {

Result<AgentProcess> AgentProcess::launch(const std::filesystem::path& program, const std::filesystem::path& folder,
                                          const std::vector<std::string>& environment) {
  // Both ends close on exec, so no other program this process starts holds
  // the writing end.
  auto lifeline = Pipe::make();
  if (!lifeline) return std::move(lifeline).take_error();
  ChildProcess::Spec spec;
  spec.program = program;
  spec.environment = ChildEnvironment(environment).set(kLifelineVariable, std::to_string(kLifelineFd)).entries();
  // Only 0-2 and the lifeline cross over: the console's sockets, pipes and
  // files stay its own.
  spec.descriptors = {{kLifelineFd, lifeline->read_end()}};
  spec.folder = folder;
  spec.group = ChildProcess::Group::own;
  auto started = ChildProcess::start(spec);
  if (!started) return std::move(started).take_error();
  return AgentProcess(std::move(started).value(), lifeline->take_write());
}

AgentProcess::AgentProcess(AgentProcess&& other) noexcept
    : leader_(std::move(other.leader_)), lifeline_(std::exchange(other.lifeline_, -1)) {}

AgentProcess& AgentProcess::operator=(AgentProcess&& other) noexcept {
  std::swap(leader_, other.leader_);
  std::swap(lifeline_, other.lifeline_);
  return *this;
}

AgentProcess::~AgentProcess() {
  // Neither signalled nor reaped: it ends by itself at the end of its
  // lifeline.
  leader_.release();
  let_go_of_lifeline();
}

void AgentProcess::let_go_of_lifeline() {
  if (lifeline_ >= 0) ::close(lifeline_);
  lifeline_ = -1;
}

void AgentProcess::stop_group(std::chrono::milliseconds grace) {
  if (leader_.pid() < 0) return;
  leader_.stop(grace);
  let_go_of_lifeline();
}

bool AgentProcess::reap_if_ended() {
  if (leader_.pid() < 0) return true;
  if (!leader_.reap_if_ended()) return false;
  let_go_of_lifeline();
  return true;
}

}  // namespace orvik
