/*
 * Starts orvik-cmd with pipes on its three standard streams and, for a whole run, feeds it every
 * request and gathers what it prints. run_cmd turns its requests into text for run_cmd_lines,
 * which spawns the child, drains both outputs to their end, waits for the exit and only then
 * parses stdout line by line. The filters of CmdRun pick from those parsed lines by their keys.
 */
#include "support/cmd_runner.h"

#include <fcntl.h>
#include <unistd.h>

#include <limits>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "core/descriptor_io.h"
#include "core/env.h"
#include "core/pipe.h"

namespace orvik::test {

using nlohmann::json;

namespace {

// A read that fails gives the same empty text as a stream that printed nothing.
std::string read_all(int fd) { return read_to_end(fd, std::numeric_limits<std::size_t>::max()).value_or(""); }

std::vector<std::string> child_environment(const CmdOptions& options) {
  ChildEnvironment environment = ChildEnvironment::current();
  // Removal comes first, so a name in both unset_env and env ends up set.
  for (const auto& name : options.unset_env) environment.unset(name);
  for (const auto& [k, v] : options.env) environment.set(k, v);
  return std::move(environment).entries();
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
  // A pipe that cannot be made fails the test with bad_variant_access.
  Pipe in = Pipe::make().value(), out = Pipe::make().value(), err = Pipe::make().value();
  // Room for a reply of a clip (some 700 KB) at once: through the default
  // 64 KiB the runner would wait on the test's reader a dozen times per
  // reply, a cost of this pipe, not of the console. Best effort.
  ::fcntl(out.write_end(), F_SETPIPE_SZ, 1 << 20);

  ChildProcess::Spec spec;
  // With a launcher, its first word becomes the program and the orvik-cmd path one of its
  // arguments; with none, the path itself lands in front and is the program. The flags come last
  // either way, so they reach the runner.
  spec.arguments = options.launcher;
  spec.arguments.push_back(ORVIK_CMD_PATH);
  spec.program = spec.arguments.front();
  for (const auto& flag : options.flags) spec.arguments.push_back(flag);
  spec.environment = child_environment(options);
  spec.descriptors = {{0, in.read_end()}, {1, out.write_end()}, {2, err.write_end()}};
  auto started = ChildProcess::start(spec);
  if (!started) throw std::runtime_error("spawn orvik-cmd failed: " + started.error());
  return SpawnedCmd{std::move(started).value(), in.take_write(), out.take_read(), err.take_read()};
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
  // Writing and both reads run side by side: done in turn, the child could block on a full output
  // pipe while this side blocks on its input or waits at the other stream. Closing the descriptor
  // afterwards is what tells the child that no more requests come.
  std::thread writer([fd = child.stdin_fd, input] {
    write_all(fd, input);
    ::close(fd);
  });
  std::string err_text;
  std::thread err_reader([&] { err_text = read_all(child.stderr_fd); });
  std::string out_text = read_all(child.stdout_fd);
  writer.join();
  // err_text is written by the reader thread and may be read only after this join.
  err_reader.join();
  ::close(child.stdout_fd);
  ::close(child.stderr_fd);

  ChildProcess::Exit exit = child.process.wait();
  CmdRun run;
  // A runner ended by a signal has no exit code of its own and is reported as -1.
  run.exit_code = exit.signal == 0 ? exit.code : -1;
  run.stderr_text = err_text;
  std::istringstream lines(out_text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty()) continue;
    // With exceptions off, bad JSON comes back as a discarded value, so the error below can quote
    // the line. Both threads are joined and the process waited for by now, so the throw leaves
    // nothing running.
    json parsed = json::parse(line, nullptr, false);
    if (parsed.is_discarded()) throw std::runtime_error("orvik-cmd printed a non-JSON line: " + line);
    run.lines.push_back(std::move(parsed));
    run.texts.push_back(line);
  }
  return run;
}

}  // namespace orvik::test
