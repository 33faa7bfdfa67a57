#include "support/app_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace orvik::test {

using nlohmann::json;

namespace {

// A hung window must not hang the suite; this is a safety net, not a measure.
constexpr auto kSafetyLimit = std::chrono::seconds(30);

}  // namespace

std::map<std::string, std::string> window_test_env(const TempHome& home) {
  std::map<std::string, std::string> env = home.env();
  std::filesystem::path runtime = home.root() / "run";
  std::filesystem::create_directories(runtime);
  ::chmod(runtime.c_str(), 0700);
  env["XDG_RUNTIME_DIR"] = runtime.string();
  env["XDG_CACHE_HOME"] = (home.root() / ".cache").string();
  env["WEBKIT_DISABLE_DMABUF_RENDERER"] = "1";
  env["NO_AT_BRIDGE"] = "1";
  env["GTK_USE_PORTAL"] = "0";
  return env;
}

std::map<std::string, std::string> window_test_env(const TempHome& home, const json& scenario) {
  std::map<std::string, std::string> env = window_test_env(home);
  env["ORVIK_TEST_SCENARIO"] = scenario.dump();
  return env;
}

AppProcess::AppProcess(const std::string& executable, const std::map<std::string, std::string>& env,
                       const std::vector<std::string>& unset_env, int channel_fd) {
  std::map<std::string, std::string> merged;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    if (auto eq = entry.find('='); eq != std::string::npos) merged[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& name : unset_env) merged.erase(name);
  for (const auto& [key, value] : env) merged[key] = value;
  std::vector<std::string> env_text;
  for (const auto& [key, value] : merged) env_text.push_back(key + "=" + value);
  std::vector<char*> envp;
  for (auto& entry : env_text) envp.push_back(entry.data());
  envp.push_back(nullptr);

  // Through a copy above 3: a dup2 onto itself would keep close-on-exec.
  int channel_copy = channel_fd >= 0 ? ::fcntl(channel_fd, F_DUPFD_CLOEXEC, 10) : -1;
  if (channel_fd >= 0 && channel_copy < 0) throw std::runtime_error("channel fd copy failed");
  int out_pipe[2], err_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  if (channel_copy >= 0) posix_spawn_file_actions_adddup2(&actions, channel_copy, 3);
  std::string exe = executable;
  char* argv[] = {exe.data(), nullptr};
  int rc = posix_spawn(&pid_, exe.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (channel_copy >= 0) ::close(channel_copy);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  if (rc != 0) throw std::runtime_error(std::string("spawn failed: ") + std::strerror(rc));
  out_reader_ = std::thread([this, fd = out_pipe[0]] { read_output(fd); });
  err_reader_ = std::thread([this, fd = err_pipe[0]] {
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) {
      std::lock_guard lock(mutex_);
      error_text_.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
  });
}

AppProcess::~AppProcess() {
  if (!exit_code_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    exit_code();
  }
  if (out_reader_.joinable()) out_reader_.join();
  if (err_reader_.joinable()) err_reader_.join();
}

void AppProcess::read_output(int fd) {
  std::string pending;
  char buf[4096];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) {
    pending.append(buf, static_cast<size_t>(n));
    for (size_t eol; (eol = pending.find('\n')) != std::string::npos;) {
      json line = json::parse(pending.substr(0, eol), nullptr, false);
      pending.erase(0, eol + 1);
      if (line.is_object() && line.contains("report")) {
        std::lock_guard lock(mutex_);
        reports_.push_back(std::move(line));
        changed_.notify_all();
      }
    }
  }
  ::close(fd);
  std::lock_guard lock(mutex_);
  output_closed_ = true;
  changed_.notify_all();
}

std::optional<json> AppProcess::report(const std::string& name) {
  std::unique_lock lock(mutex_);
  std::optional<json> found;
  changed_.wait_for(lock, kSafetyLimit, [&] {
    for (const auto& line : reports_)
      if (line["report"] == name) {
        found = line["value"];
        return true;
      }
    return output_closed_;
  });
  return found;
}

void AppProcess::send_signal(int signal_number) {
  if (!exit_code_ && pid_ > 0) ::kill(pid_, signal_number);
}

int AppProcess::exit_code() {
  if (exit_code_) return *exit_code_;
  auto deadline = std::chrono::steady_clock::now() + kSafetyLimit;
  int status = 0;
  while (::waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      exit_code_ = -1;
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return *exit_code_;
}

std::string AppProcess::error_output() {
  exit_code();
  if (err_reader_.joinable()) err_reader_.join();
  std::lock_guard lock(mutex_);
  return error_text_;
}

std::vector<json> AppProcess::reports() {
  std::lock_guard lock(mutex_);
  return reports_;
}

}  // namespace orvik::test
