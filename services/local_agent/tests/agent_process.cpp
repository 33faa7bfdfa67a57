#include "agent_process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace orvik::test {

namespace {

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The start line, read byte by byte so nothing after it is taken.
std::string read_start_line(int fd, std::chrono::milliseconds limit) {
  std::string line;
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return line;
    pollfd poller{fd, POLLIN, 0};
    if (::poll(&poller, 1, static_cast<int>(left)) <= 0) return line;
    char c;
    if (::read(fd, &c, 1) != 1) return line;
    if (c == '\n') return line;
    line += c;
  }
}

}  // namespace

AgentProcess::AgentProcess(AgentEnv env, int lifeline) {
  char pattern[] = "/tmp/yaskel-test-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
  temp_ = pattern;
  stderr_file_ = temp_ / "stderr.txt";

  std::map<std::string, std::string> values;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string text(*entry);
    auto eq = text.find('=');
    if (eq != std::string::npos) values[text.substr(0, eq)] = text.substr(eq + 1);
  }
  values.erase("YASKEL_ALLOWED_ORIGINS");
  values["YASKEL_PORT"] = "0";
  values["YASKEL_LOCAL_TOKEN"] = kTestToken;
  values["YASKEL_STEP_MS"] = "5";
  values["TMPDIR"] = temp_.string();
  for (auto& [key, value] : env) {
    if (value.empty()) {
      values.erase(key);
    } else {
      values[key] = value;
    }
  }
  std::vector<std::string> texts;
  for (auto& [key, value] : values) texts.push_back(key + "=" + value);
  std::vector<char*> envp;
  for (auto& text : texts) envp.push_back(text.data());
  envp.push_back(nullptr);

  // Through a copy above 3: a dup2 onto itself would keep close-on-exec.
  int lifeline_copy = lifeline >= 0 ? ::fcntl(lifeline, F_DUPFD_CLOEXEC, 10) : -1;
  if (lifeline >= 0 && lifeline_copy < 0) throw std::runtime_error("lifeline copy failed");
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  int err = ::open(stderr_file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err, 2);
  if (lifeline_copy >= 0) posix_spawn_file_actions_adddup2(&actions, lifeline_copy, 3);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setpgroup(&attributes, 0);  // a group leader, as the console makes it
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  char name[] = "yaskel_server";
  char* argv[] = {name, nullptr};
  int failed = ::posix_spawn(&pid_, YASKEL_SERVER_PATH, &actions, &attributes, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(out[1]);
  ::close(err);
  if (lifeline_copy >= 0) ::close(lifeline_copy);
  if (failed != 0) {
    ::close(out[0]);
    throw std::runtime_error(std::string("spawn failed: ") + std::strerror(failed));
  }
  // Sanitizer builds start slowly.
  start_line_ = read_start_line(out[0], std::chrono::milliseconds(20000));
  ::close(out[0]);
  const std::string prefix = "yaskel_server listening on 127.0.0.1:";
  if (start_line_.rfind(prefix, 0) == 0) port_ = static_cast<std::uint16_t>(std::atoi(start_line_.c_str() + prefix.size()));
}

AgentProcess::~AgentProcess() {
  // Ended as the user's session would end it, so its shutdown runs (and,
  // in sanitizer builds, the leak check).
  if (!reaped_) {
    int code = terminate();
    EXPECT_EQ(code, 0) << "the agent did not end cleanly on SIGTERM";
    if (code == -1) {
      ::kill(-pid_, SIGKILL);  // the leader still lives, so the group is still ours
      wait_exit();
    }
  }
  std::string errors = error_output();
  for (const char* report : {"Sanitizer", "runtime error:"}) {
    EXPECT_EQ(errors.find(report), std::string::npos) << errors;
  }
  std::error_code ignored;
  std::filesystem::remove_all(temp_, ignored);
}

bool AgentProcess::ended() const {
  if (reaped_) return true;
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_;
}

int AgentProcess::wait_exit(std::chrono::milliseconds limit) {
  if (reaped_) return exit_code_;
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    if (ended()) break;
    if (std::chrono::steady_clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The leader has ended but is not reaped yet, so its group id cannot have
  // been reused: whatever is left in the group is the agent's.
  ::kill(-pid_, SIGKILL);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  reaped_ = true;
  exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return exit_code_;
}

int AgentProcess::terminate() {
  if (!reaped_) ::kill(pid_, SIGTERM);
  return wait_exit();
}

std::string AgentProcess::error_output() const { return read_file(stderr_file_); }

std::vector<pid_t> AgentProcess::children() const {
  std::vector<pid_t> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string stat = read_file(entry.path() / "stat");
    auto close_paren = stat.rfind(')');
    if (close_paren == std::string::npos) continue;
    std::istringstream fields(stat.substr(close_paren + 2));
    char state = 0;
    pid_t parent = 0;
    fields >> state >> parent;
    if (parent == pid_ && state != 'Z') found.push_back(static_cast<pid_t>(std::stoi(name)));
  }
  return found;
}

std::optional<pid_t> process_group_of(pid_t pid) {
  pid_t group = ::getpgid(pid);
  if (group < 0) return std::nullopt;
  return group;
}

bool process_exists(pid_t pid) { return std::filesystem::exists("/proc/" + std::to_string(pid)); }

AgentPortsLock::AgentPortsLock() {
  // Ports belong to a network namespace: runs in private ones never wait on each other.
  std::error_code error;
  std::string net = std::filesystem::read_symlink("/proc/self/ns/net", error).string();
  std::string digits;
  for (char c : net)
    if (c >= '0' && c <= '9') digits += c;
  fd_ = ::open(("/tmp/orvik-agent-ports-" + digits + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd_ >= 0) {
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
}

AgentPortsLock::~AgentPortsLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace orvik::test
