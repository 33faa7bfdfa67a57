#include "sidecar/agent_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>
#include <utility>

namespace orvik {

namespace {

// True once `pid` has ended; it stays unreaped, so its id stays ours.
bool has_ended(pid_t pid) {
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

class SpawnSettings {
 public:
  // `lifeline` is above kLifelineFd: a dup2 onto itself would keep it
  // closed on exec.
  SpawnSettings(const std::filesystem::path& folder, int lifeline) {
    posix_spawn_file_actions_init(&actions_);
    posix_spawn_file_actions_addchdir_np(&actions_, folder.c_str());
    posix_spawn_file_actions_adddup2(&actions_, lifeline, kLifelineFd);
    // Only 0-2 and the lifeline cross over: the console's sockets, pipes and
    // files stay its own.
    posix_spawn_file_actions_addclosefrom_np(&actions_, kLifelineFd + 1);
    posix_spawnattr_init(&attributes_);
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    // The agent relies on its stop signals: no mask and no ignored signal
    // of the spawning thread carries over.
    posix_spawnattr_setsigmask(&attributes_, &none);
    posix_spawnattr_setsigdefault(&attributes_, &all);
    posix_spawnattr_setpgroup(&attributes_, 0);
    posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  ~SpawnSettings() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attributes_);
  }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;

  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attributes() const { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

std::string system_text(int error) { return std::error_code(error, std::system_category()).message(); }

// Both ends close on exec, so no other program this process starts holds
// the writing end; the reading end is above kLifelineFd.
struct Lifeline {
  int read = -1;
  int write = -1;
};

Result<Lifeline> make_lifeline() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return fail(system_text(errno));
  Lifeline lifeline{::fcntl(ends[0], F_DUPFD_CLOEXEC, kLifelineFd + 1), ends[1]};
  int copy_error = errno;
  ::close(ends[0]);
  if (lifeline.read < 0) {
    ::close(lifeline.write);
    return fail(system_text(copy_error));
  }
  return lifeline;
}

}  // namespace

Result<AgentProcess> AgentProcess::launch(const std::filesystem::path& program, const std::filesystem::path& folder,
                                          const std::vector<std::string>& environment) {
  const std::string lifeline_prefix = std::string(kLifelineVariable) + "=";
  const std::string lifeline_entry = lifeline_prefix + std::to_string(kLifelineFd);
  std::vector<char*> envp;
  envp.reserve(environment.size() + 2);
  for (const std::string& entry : environment)
    if (!entry.starts_with(lifeline_prefix)) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(const_cast<char*>(lifeline_entry.c_str()));
  envp.push_back(nullptr);
  std::string name = program.string();
  char* argv[] = {name.data(), nullptr};
  auto lifeline = make_lifeline();
  if (!lifeline) return std::move(lifeline).take_error();
  pid_t pid = -1;
  int failed;
  {
    SpawnSettings settings(folder, lifeline->read);
    failed = ::posix_spawn(&pid, program.c_str(), settings.actions(), settings.attributes(), argv, envp.data());
  }
  ::close(lifeline->read);
  if (failed != 0) {
    ::close(lifeline->write);
    return fail(system_text(failed));
  }
  return AgentProcess(pid, lifeline->write);
}

AgentProcess::AgentProcess(AgentProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), lifeline_(std::exchange(other.lifeline_, -1)) {}

AgentProcess& AgentProcess::operator=(AgentProcess&& other) noexcept {
  std::swap(pid_, other.pid_);
  std::swap(lifeline_, other.lifeline_);
  return *this;
}

AgentProcess::~AgentProcess() { let_go_of_lifeline(); }

void AgentProcess::let_go_of_lifeline() {
  if (lifeline_ >= 0) ::close(lifeline_);
  lifeline_ = -1;
}

void AgentProcess::stop_group(std::chrono::milliseconds grace) {
  if (pid_ < 0) return;
  // The leader is not reaped before the end, so the group id named after it
  // cannot have been handed to anyone else.
  ::kill(-pid_, SIGTERM);
  auto deadline = std::chrono::steady_clock::now() + grace;
  while (!has_ended(pid_) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ::kill(-pid_, SIGKILL);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  let_go_of_lifeline();
}

bool AgentProcess::reap_if_ended() {
  if (pid_ < 0) return true;
  int status = 0;
  pid_t reaped = ::waitpid(pid_, &status, WNOHANG);
  if (reaped == pid_ || (reaped < 0 && errno == ECHILD)) {
    pid_ = -1;
    let_go_of_lifeline();
  }
  return pid_ < 0;
}

}  // namespace orvik
