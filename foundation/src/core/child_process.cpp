/*
 * Runs a child process from spawn to reaping. start() turns a Spec into file actions and
 * attributes through SpawnSettings, spawns, and keeps the id and a pidfd in a State, to which the
 * handle's methods pass their work. The State's mutex covers signalling and reaping, so no thread
 * using the handle can reap the child between another's ownership check and its kill. Waiting
 * first sees the end and leaves a zombie, which keeps the id reserved, and only then reaps. A
 * handle moved from has no State.
 */
#include "core/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <system_error>
#include <thread>

namespace orvik {

namespace {

std::string system_text(int error) { return std::error_code(error, std::system_category()).message(); }

// Every descriptor handed over is first copied above all the child's
// numbers (close-on-exec), so no dup2 in the child overwrites a descriptor
// another one still needs, and a descriptor already at its number still
// loses close-on-exec.
class SpawnSettings {
 public:
  SpawnSettings() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attributes_);
  }
  ~SpawnSettings() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attributes_);
    for (int copy : copies_) ::close(copy);
  }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;

  // 0 or the error number.
  int set(const ChildProcess::Spec& spec) {
    // Comes before the exec, so a relative program path is looked up from this folder.
    if (spec.folder) posix_spawn_file_actions_addchdir_np(&actions_, spec.folder->c_str());
    // With children 1 and 5 named, top is 5: the copies start at 6, and the child closes 3, 4 and
    // everything from 6 up. Starting from 2 keeps the copies clear of the standard descriptors.
    int top = 2;
    for (const auto& d : spec.descriptors) top = std::max(top, d.child);
    for (const auto& d : spec.descriptors) {
      if (d.from < 0) {
        posix_spawn_file_actions_addopen(&actions_, d.child, "/dev/null", O_RDWR, 0);
        continue;
      }
      int copy = ::fcntl(d.from, F_DUPFD_CLOEXEC, top + 1);
      if (copy < 0) return errno;
      copies_.push_back(copy);
      posix_spawn_file_actions_adddup2(&actions_, copy, d.child);
    }
    for (int fd = 3; fd < top; ++fd) {
      bool named = std::any_of(spec.descriptors.begin(), spec.descriptors.end(),
                               [fd](const ChildProcess::Descriptor& d) { return d.child == fd; });
      if (!named) posix_spawn_file_actions_addclose(&actions_, fd);
    }
    posix_spawn_file_actions_addclosefrom_np(&actions_, top + 1);

    // No mask and no ignored signal of the spawning thread carries over:
    // the child relies on its own signals (a stop signal above all).
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes_, &none);
    posix_spawnattr_setsigdefault(&attributes_, &all);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (spec.group == ChildProcess::Group::own) {
      // 0 makes the group's id the child's own pid, which is why send() can reach the group as
      // -pid; a new session gives the same.
      posix_spawnattr_setpgroup(&attributes_, 0);
      flags |= POSIX_SPAWN_SETPGROUP;
    } else if (spec.group == ChildProcess::Group::own_session) {
      flags |= POSIX_SPAWN_SETSID;
    }
    posix_spawnattr_setflags(&attributes_, flags);
    return 0;
  }

  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attributes() const { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
  std::vector<int> copies_;
};

// The pointers lead into the strings themselves, so `texts` must outlive the result and stay
// unchanged; the closing null marks the end of the list for exec.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  out.reserve(texts.size() + 1);
  for (std::string& text : texts) out.push_back(text.data());
  out.push_back(nullptr);
  return out;
}

// Expects the status of a child that has ended: exit(3) becomes {3, 0}, a SIGKILL {0, 9}.
ChildProcess::Exit exit_of(int status) {
  if (WIFSIGNALED(status)) return {0, WTERMSIG(status)};
  return {WEXITSTATUS(status), 0};
}

}  // namespace

struct ChildProcess::State {
  pid_t pid = -1;
  Group group = Group::own;
  int pidfd = -1;  // -1 when the system gave none: its end is then polled for
  mutable std::mutex mutex;
  std::optional<Exit> exit;  // once reaped
  bool released = false;

  ~State() {
    if (pidfd >= 0) ::close(pidfd);
  }

  // Whether the id is still this handle's to signal; under the lock.
  bool owned() const { return !exit && !released; }

  void send(int number, bool to_group) {
    std::lock_guard lock(mutex);
    if (!owned()) return;
    ::kill(to_group && group != Group::inherited ? -pid : pid, number);
  }

  bool has_ended() const {
    std::lock_guard lock(mutex);
    if (!owned()) return true;
    // With WNOHANG, waitid also returns 0 while the child still runs; si_pid, zeroed here, tells
    // that apart from an end.
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
  }

  std::optional<Exit> reap_if_ended() {
    std::lock_guard lock(mutex);
    // A later call gets the stored Exit; the id may belong to another process by then.
    if (exit || released) return exit;
    int status = 0;
    pid_t reaped = retry_interrupted([&] { return ::waitpid(pid, &status, WNOHANG); });
    if (reaped == pid) {
      exit = exit_of(status);
    } else if (reaped < 0 && errno == ECHILD) {
      exit = Exit{-1, 0};  // reaped elsewhere: nothing of it is left to ask
    }
    return exit;
  }

  bool wait_ended(Deadline deadline) const {
    for (;;) {
      // Looking before the deadline check lets a deadline already past still report an ended
      // child. The lock is held only for the look, so other threads can signal meanwhile.
      if (has_ended()) return true;
      if (std::chrono::steady_clock::now() >= deadline) return false;
      if (pidfd >= 0) {
        // A time-out goes round again, since one wait_ready lasts at most INT_MAX milliseconds,
        // about 24.8 days, however far the deadline is.
        if (wait_ready(pidfd, POLLIN, deadline) == Readiness::failed) return has_ended();
      } else {
        auto left = deadline - std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(10)));
      }
    }
  }
};

ChildProcess::ChildProcess(std::unique_ptr<State> state) : state_(std::move(state)) {}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept = default;

// The child this handle had is not killed here: it passes to `other` and lives until that handle
// lets go of it.
ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  std::swap(state_, other.state_);
  return *this;
}

ChildProcess::~ChildProcess() {
  if (!state_) return;
  {
    // The lock must be let go before send(), which takes this same non-recursive mutex.
    std::lock_guard lock(state_->mutex);
    if (!state_->owned()) return;
  }
  state_->send(SIGKILL, true);
  wait();
}

Result<ChildProcess> ChildProcess::start(const Spec& spec) {
  std::vector<std::string> arguments = spec.arguments;
  if (arguments.empty()) arguments.push_back(spec.program.string());
  std::vector<std::string> environment = spec.environment;
  std::vector<char*> argv = pointers(arguments);
  std::vector<char*> envp = pointers(environment);
  pid_t pid = -1;
  {
    // The block closes this process's extra copies right after the spawn; a pipe's write end left
    // open among them would keep its reader from seeing the end of input.
    SpawnSettings settings;
    if (int failed = settings.set(spec); failed != 0) return fail(system_text(failed));
    int failed = spec.lookup == Lookup::path ? ::posix_spawnp(&pid, spec.program.c_str(), settings.actions(),
                                                              settings.attributes(), argv.data(), envp.data())
                                             : ::posix_spawn(&pid, spec.program.c_str(), settings.actions(),
                                                             settings.attributes(), argv.data(), envp.data());
    if (failed != 0) return fail(system_text(failed));
  }
  auto state = std::make_unique<State>();
  state->pid = pid;
  state->group = spec.group;
  // Refers to this very process until it is gone, whatever becomes of its id.
  state->pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  return ChildProcess(std::move(state));
}

pid_t ChildProcess::pid() const {
  if (!state_) return -1;
  std::lock_guard lock(state_->mutex);
  return state_->owned() ? state_->pid : -1;
}

void ChildProcess::signal(int number) {
  if (state_) state_->send(number, false);
}

void ChildProcess::signal_group(int number) {
  if (state_) state_->send(number, true);
}

bool ChildProcess::ended() const { return !state_ || state_->has_ended(); }

bool ChildProcess::wait_ended(Deadline deadline) const { return !state_ || state_->wait_ended(deadline); }

std::optional<ChildProcess::Exit> ChildProcess::wait_until(Deadline deadline) {
  if (!state_ || !state_->wait_ended(deadline)) return std::nullopt;
  return state_->reap_if_ended();
}

std::optional<ChildProcess::Exit> ChildProcess::reap_if_ended() {
  if (!state_) return std::nullopt;
  return state_->reap_if_ended();
}

ChildProcess::Exit ChildProcess::wait() {
  for (;;) {
    if (auto exit = wait_until(Deadline::max())) return *exit;
    if (!state_) return {};
    // After release() has_ended() is true but no Exit may be stored, so without this check the
    // loop would spin.
    std::lock_guard lock(state_->mutex);
    if (state_->released) return {};
  }
}

ChildProcess::Exit ChildProcess::stop(std::chrono::milliseconds grace) {
  if (!state_) return {};
  state_->send(SIGTERM, true);
  state_->wait_ended(std::chrono::steady_clock::now() + grace);
  // Not reaped yet, so the group id still names the leader's group.
  state_->send(SIGKILL, true);
  return wait();
}

void ChildProcess::release() {
  if (!state_) return;
  // From here owned() is false, so neither signals nor the destructor touch the child; an Exit
  // stored earlier stays readable.
  std::lock_guard lock(state_->mutex);
  state_->released = true;
}

}  // namespace orvik
