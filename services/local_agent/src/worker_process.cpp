#include "local_agent/worker_process.h"

#include <signal.h>
#include <unistd.h>

#include "core/env.h"
#include "core/pipe.h"
#include "local_agent/worker_main.h"

namespace orvik::agent {

namespace {

constexpr std::size_t kLineLimit = 1 << 16;  // more without a line end is not our worker's output

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

std::unique_ptr<WorkerProcess> WorkerProcess::spawn(std::string& error) {
  auto to_worker = Pipe::make();
  auto from_worker = Pipe::make();
  if (!to_worker || !from_worker) {
    error = !to_worker ? to_worker.error() : from_worker.error();
    return nullptr;
  }
  ChildProcess::Spec spec;
  spec.program = "/proc/self/exe";
  spec.arguments = {"yaskel_server", kWorkerFlag};
  // The worker needs no token: it is left out of its environment.
  spec.environment = ChildEnvironment::current().unset("YASKEL_LOCAL_TOKEN").entries();
  spec.descriptors = {{0, to_worker->read_end()}, {1, from_worker->write_end()}};
  // No new process group: the worker goes down with the agent's group.
  spec.group = ChildProcess::Group::inherited;
  auto started = ChildProcess::start(spec);
  if (!started) {
    error = started.error();
    return nullptr;
  }
  return std::unique_ptr<WorkerProcess>(
      new WorkerProcess(std::move(started).value(), to_worker->take_write(), from_worker->take_read()));
}

WorkerProcess::WorkerProcess(ChildProcess process, int input, int output)
    : process_(std::move(process)), pid_(process_.pid()), input_(input), output_(output), lines_(output, kLineLimit) {}

WorkerProcess::~WorkerProcess() {
  kill();
  wait();
  {
    std::lock_guard lock(mutex_);
    close_fd(input_);
  }
  ::close(output_);
}

bool WorkerProcess::send_line(const std::string& line) {
  std::lock_guard lock(mutex_);
  if (input_ < 0) return false;
  // The agent ignores SIGPIPE; a gone worker shows as EPIPE.
  if (write_all(input_, line + "\n") != 0) {
    close_fd(input_);
    return false;
  }
  return true;
}

std::optional<std::string> WorkerProcess::read_line() { return lines_.next(); }

void WorkerProcess::kill() { process_.signal(SIGKILL); }

int WorkerProcess::wait() {
  ChildProcess::Exit exit = process_.wait();
  return exit.signal != 0 ? -exit.signal : exit.code;
}

}  // namespace orvik::agent
