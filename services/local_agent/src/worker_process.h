#pragma once
// A run's worker: this program started again with --worker, its standard
// input and output on pipes. It stays in the agent's process group, so
// ending the agent's group ends it too.
#include <sys/types.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/child_process.h"
#include "core/line_reader.h"

namespace orvik::agent {

class WorkerProcess {
 public:
  // Nothing when the process cannot be created; `error` then says why.
  static std::unique_ptr<WorkerProcess> spawn(std::string& error);
  ~WorkerProcess();  // kills and reaps a worker still running
  WorkerProcess(const WorkerProcess&) = delete;
  WorkerProcess& operator=(const WorkerProcess&) = delete;

  pid_t pid() const { return pid_; }
  // One line to the worker's input; false when it is gone.
  bool send_line(const std::string& line);
  // The worker's next output line; nothing once its output ends. One reader.
  std::optional<std::string> read_line();
  // SIGKILL, unless the worker was already reaped (its id may be reused then).
  void kill();
  // Waits for the end and reaps: the exit code, or minus the signal number.
  int wait();

 private:
  WorkerProcess(ChildProcess process, int input, int output);

  ChildProcess process_;
  const pid_t pid_;
  std::mutex mutex_;  // input_
  int input_;
  const int output_;
  LineReader lines_;
};

}  // namespace orvik::agent
