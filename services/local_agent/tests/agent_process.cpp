/*
 * Starts the real agent as a child process, waits for the one line that tells its port, and later
 * collects its exit code. The constructor builds the environment, wires the descriptors and leaves
 * the port at 0 when no usable start line came. Once wait_exit has reaped the process, the stored
 * exit code answers for it, and neither a signal nor a wait goes to the old process. The
 * destructor checks the error file even when a test has already taken the exit code.
 */
#include "agent_process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "core/env.h"
#include "core/line_reader.h"
#include "core/pipe.h"
#include "core/private_files.h"

namespace orvik::test {

namespace {

std::string read_file(const std::filesystem::path& path) { return read_whole_file(path, 64u << 20).value_or(""); }

ScratchFolder scratch_folder() {
  auto made = ScratchFolder::create("yaskel-test", "/tmp");
  if (!made) throw std::runtime_error("cannot make a folder: " + made.error());
  return std::move(made).value();
}

}  // namespace

AgentProcess::AgentProcess(AgentEnv env, int lifeline) : temp_(scratch_folder()) {
  stderr_file_ = temp_.path() / "stderr.txt";

  ChildEnvironment environment = ChildEnvironment::current();
  environment.unset("YASKEL_ALLOWED_ORIGINS")
      .set("YASKEL_PORT", "0")
      .set("YASKEL_LOCAL_TOKEN", kTestToken)
      .set("YASKEL_STEP_MS", "5")
      .set("TMPDIR", temp_.path().string());
  // Applied after the defaults so that a test's value wins; an empty one removes the default, so
  // YASKEL_PORT="" leaves the port unset instead of 0.
  for (auto& [key, value] : env) {
    if (value.empty()) {
      environment.unset(key);
    } else {
      environment.set(key, value);
    }
  }
  Pipe out = Pipe::make().value();
  int err = ::open(stderr_file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ChildProcess::Spec spec;
  spec.program = YASKEL_SERVER_PATH;
  spec.arguments = {"yaskel_server"};
  spec.environment = std::move(environment).entries();
  spec.descriptors = {{0}, {1, out.write_end()}, {2, err}};
  if (lifeline >= 0) spec.descriptors.push_back({3, lifeline});
  spec.group = ChildProcess::Group::own;  // a group leader, as the console makes it
  auto started = ChildProcess::start(spec);
  // Closed before the check below, so a failed start does not leak it.
  if (err >= 0) ::close(err);
  if (!started) throw std::runtime_error("spawn failed: " + started.error());
  process_.emplace(std::move(started).value());
  pid_ = process_->pid();
  // With our write end still open, an agent that exits without a line would never give end of
  // file, and the read would last the full 20 seconds.
  out.close_write();
  // Sanitizer builds start slowly.
  start_line_ =
      LineReader(out.read_end()).next(std::chrono::steady_clock::now() + std::chrono::seconds(20)).value_or("");
  const std::string prefix = "yaskel_server listening on 127.0.0.1:";
  if (start_line_.rfind(prefix, 0) == 0)
    port_ = static_cast<std::uint16_t>(std::atoi(start_line_.c_str() + prefix.size()));
}

AgentProcess::~AgentProcess() {
  // Ended as the user's session would end it, so its shutdown runs (and,
  // in sanitizer builds, the leak check).
  if (!exit_code_) {
    // When it did not end at all, the handle's end kills its group.
    EXPECT_EQ(terminate(), 0) << "the agent did not end cleanly on SIGTERM";
  }
  std::string errors = error_output();
  for (const char* report : {"Sanitizer", "runtime error:"}) {
    EXPECT_EQ(errors.find(report), std::string::npos) << errors;
  }
}

bool AgentProcess::ended() const { return exit_code_ || process_->ended(); }

int AgentProcess::wait_exit(std::chrono::milliseconds limit) {
  if (exit_code_) return *exit_code_;
  // A time-out stores nothing, so a later call can wait again.
  if (!process_->wait_ended(std::chrono::steady_clock::now() + limit)) return -1;
  // The leader has ended but is not reaped yet, so its group id cannot have
  // been reused: whatever is left in the group is the agent's.
  process_->signal_group(SIGKILL);
  ChildProcess::Exit exit = process_->wait();
  // Shell convention: death by SIGKILL (9) gives 137.
  exit_code_ = exit.signal == 0 ? exit.code : 128 + exit.signal;
  return *exit_code_;
}

int AgentProcess::terminate() {
  if (!exit_code_) process_->signal(SIGTERM);
  return wait_exit();
}

std::string AgentProcess::error_output() const { return read_file(stderr_file_); }

std::vector<pid_t> AgentProcess::children() const {
  std::vector<pid_t> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string stat = read_file(entry.path() / "stat");
    // The command name may itself hold spaces and parentheses, so the last one counts: "42 (a) b)
    // S 7" leaves "S 7", state S and parent 7. A process that vanished during the scan reads as
    // empty and is skipped.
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

// Unlike children(), this also counts a zombie, whose /proc entry stays until it is reaped.
bool process_exists(pid_t pid) { return std::filesystem::exists("/proc/" + std::to_string(pid)); }

}  // namespace orvik::test
