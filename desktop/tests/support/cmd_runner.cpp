#include "support/cmd_runner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace orvik::test {

using nlohmann::json;

namespace {

std::string read_all(int fd) {
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  return out;
}

std::vector<std::string> child_environment(const CmdOptions& options) {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    auto eq = entry.find('=');
    if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& name : options.unset_env) env.erase(name);
  for (const auto& [k, v] : options.env) env[k] = v;
  std::vector<std::string> out;
  for (const auto& [k, v] : env) out.push_back(k + "=" + v);
  return out;
}

}  // namespace

json request(const std::string& cmd, json args) { return json{{"cmd", cmd}, {"args", std::move(args)}}; }

std::vector<json> CmdRun::replies() const {
  std::vector<json> out;
  for (const auto& line : lines)
    if (line.contains("ok") || line.contains("err")) out.push_back(line);
  return out;
}

std::vector<json> CmdRun::events(const std::string& name) const {
  std::vector<json> out;
  for (const auto& line : lines)
    if (line.value("event", "") == name) out.push_back(line["payload"]);
  return out;
}

std::vector<json> CmdRun::shell_actions(const std::string& action) const {
  std::vector<json> out;
  for (const auto& line : lines)
    if (line.value("shell", "") == action) out.push_back(line);
  return out;
}

SpawnedCmd spawn_cmd(const CmdOptions& options) {
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (::pipe2(in_pipe, O_CLOEXEC) != 0 || ::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);

  std::vector<std::string> argv_text{ORVIK_CMD_PATH};
  for (const auto& flag : options.flags) argv_text.push_back(flag);
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text = child_environment(options);
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = 0;
  int rc = posix_spawn(&pid, ORVIK_CMD_PATH, &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(in_pipe[0]);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  if (rc != 0) throw std::runtime_error(std::string("spawn orvik-cmd failed: ") + std::strerror(rc));
  return SpawnedCmd{pid, in_pipe[1], out_pipe[0], err_pipe[0]};
}

CmdRun run_cmd(const std::vector<json>& requests, const CmdOptions& options) {
  std::vector<std::string> lines;
  for (const auto& r : requests) lines.push_back(r.dump());
  return run_cmd_lines(lines, options);
}

CmdRun run_cmd_lines(const std::vector<std::string>& request_lines, const CmdOptions& options) {
  SpawnedCmd child = spawn_cmd(options);

  std::string input;
  for (const auto& r : request_lines) input += r + "\n";
  std::thread writer([fd = child.stdin_fd, input] {
    size_t off = 0;
    while (off < input.size()) {
      ssize_t n = ::write(fd, input.data() + off, input.size() - off);
      if (n <= 0) break;
      off += static_cast<size_t>(n);
    }
    ::close(fd);
  });
  std::string err_text;
  std::thread err_reader([&] { err_text = read_all(child.stderr_fd); });
  std::string out_text = read_all(child.stdout_fd);
  writer.join();
  err_reader.join();
  ::close(child.stdout_fd);
  ::close(child.stderr_fd);

  int status = 0;
  ::waitpid(child.pid, &status, 0);
  CmdRun run;
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.stderr_text = err_text;
  std::istringstream lines(out_text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty()) continue;
    json parsed = json::parse(line, nullptr, false);
    if (parsed.is_discarded()) throw std::runtime_error("orvik-cmd printed a non-JSON line: " + line);
    run.lines.push_back(std::move(parsed));
    run.texts.push_back(line);
  }
  return run;
}

}  // namespace orvik::test
