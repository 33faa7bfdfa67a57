/*
 * Runs this same executable again as a worker process and exchanges lines with it over two pipes,
 * one to its stdin and one from its stdout. mutex_ guards input_, reaped_ and status_, so sending,
 * killing and waiting may come from different threads. read_line() takes no lock, so output_ and
 * buffer_ belong to one reader at a time.
 */
#include "local_agent/worker_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "local_agent/worker_main.h"

extern char** environ;

namespace orvik::agent {

namespace {

constexpr std::size_t kLineLimit = 1 << 16;

// The worker needs no token: it is left out of its environment.
std::vector<char*> worker_environment() {
  std::vector<char*> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    // The compared 19 characters include the "=", so a longer name with the same beginning is
    // kept. The entries are borrowed from environ, not copied.
    if (std::strncmp(*entry, "YASKEL_LOCAL_TOKEN=", 19) != 0) env.push_back(*entry);
  }
  env.push_back(nullptr);
  return env;
}

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

std::unique_ptr<WorkerProcess> WorkerProcess::spawn(std::string& error) {
  int to_worker[2];
  int from_worker[2];
  if (::pipe2(to_worker, O_CLOEXEC) != 0) {
    error = std::strerror(errno);
    return nullptr;
  }
  if (::pipe2(from_worker, O_CLOEXEC) != 0) {
    error = std::strerror(errno);
    ::close(to_worker[0]);
    ::close(to_worker[1]);
    return nullptr;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, to_worker[0], 0);
  posix_spawn_file_actions_adddup2(&actions, from_worker[1], 1);
  // Leaves the worker only stdin, stdout and the inherited stderr, even where a descriptor was
  // opened without close-on-exec.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // No new process group: the worker goes down with the agent's group.
  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  // Ignored signals stay ignored across exec, so the worker would otherwise inherit the agent's
  // ignored SIGPIPE.
  for (int signal_number : {SIGPIPE, SIGINT, SIGTERM, SIGHUP}) sigaddset(&defaults, signal_number);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  char program_name[] = "yaskel_server";
  std::string flag = kWorkerFlag;
  char* argv[] = {program_name, flag.data(), nullptr};
  std::vector<char*> env = worker_environment();
  pid_t pid = 0;
  int failed = ::posix_spawn(&pid, "/proc/self/exe", &actions, &attributes, argv, env.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(to_worker[0]);
  ::close(from_worker[1]);
  // The worker's pipe ends are already closed here; keeping from_worker[1] open would stop
  // read_line() from ever seeing end of file. posix_spawn returns its error number, so errno is
  // not consulted.
  if (failed != 0) {
    error = std::strerror(failed);
    ::close(to_worker[1]);
    ::close(from_worker[0]);
    return nullptr;
  }
  return std::unique_ptr<WorkerProcess>(new WorkerProcess(pid, to_worker[1], from_worker[0]));
}

WorkerProcess::~WorkerProcess() {
  // Killing comes first, or wait() would last until the worker ended by itself.
  kill();
  wait();
  {
    std::lock_guard lock(mutex_);
    close_fd(input_);
  }
  ::close(output_);
}

bool WorkerProcess::send_line(const std::string& line) {
  // Held for the whole loop, so that partial writes of two lines cannot mix.
  std::lock_guard lock(mutex_);
  if (input_ < 0) return false;
  std::string bytes = line + "\n";
  std::size_t written = 0;
  while (written < bytes.size()) {
    // The agent ignores SIGPIPE; a gone worker shows as EPIPE.
    ssize_t n = ::write(input_, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      close_fd(input_);
      return false;
    }
    written += static_cast<std::size_t>(n);
  }
  return true;
}

std::optional<std::string> WorkerProcess::read_line() {
  for (;;) {
    auto end = buffer_.find('\n');
    if (end != std::string::npos) {
      std::string line = buffer_.substr(0, end);
      buffer_.erase(0, end + 1);
      return line;
    }
    // Checked only while no newline is buffered: at exactly 65536 bytes one more read of up to
    // 4096 is still made.
    if (buffer_.size() > kLineLimit) return std::nullopt;  // not our worker's output
    char piece[4096];
    ssize_t n = ::read(output_, piece, sizeof piece);
    if (n < 0 && errno == EINTR) continue;
    // At end of file an unfinished last line is not returned.
    if (n <= 0) return std::nullopt;
    buffer_.append(piece, static_cast<std::size_t>(n));
  }
}

void WorkerProcess::kill() {
  std::lock_guard lock(mutex_);
  if (!reaped_) ::kill(pid_, SIGKILL);
}

int WorkerProcess::wait() {
  {
    std::lock_guard lock(mutex_);
    if (reaped_) return status_;
  }
  // Wait without reaping, so kill() never meets a reused process id.
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
  }
  std::lock_guard lock(mutex_);
  // Another thread may have reaped the worker between the two locks; a second waitpid would find
  // no child.
  if (reaped_) return status_;
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  reaped_ = true;
  // An exit code stays as it is, a signal turns negative: exit 3 gives 3, SIGKILL gives -9.
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  return status_;
}

}  // namespace orvik::agent
