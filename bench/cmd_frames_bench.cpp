// A live neural subscription through the command runner: orvik-cmd started,
// asked to connect and left to print every frame of the stream and the
// closing one, until it ends. Next to it, cmd_frames_floor: libcurl, a
// splitter and frames of its own and the JSON library printing the same
// lines, through a pipe of the same size. A round of either runs from the
// start of its process to the end of its output; the reply and frame lines
// of both must be the same bytes, or the bench stops.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench_runs.h"
#include "core/child_process.h"
#include "core/env.h"
#include "neural_stream.h"
#include "support/cmd_runner.h"
#include "support/loopback_env.h"

namespace {

using namespace orvik;
using nlohmann::json;

constexpr std::size_t kEvents = 50000;
const std::string kPath = "/api/v1/neural/events";

struct Rig {
  test::LoopbackEnv env;
  Rig() { env.backend.on(kPath, test::Answer::sse_head().then_send(bench::neural_stream(kEvents))); }
};

Rig& rig() {
  static Rig instance;
  return instance;
}

std::string read_to_end(int fd) {
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  ::close(fd);
  return out;
}

void reap(ChildProcess& process) {
  if (!process.wait().succeeded()) throw std::runtime_error("a program of the bench failed");
}

// The printed frame lines (or, `Lines::other`, every other line), in order.
enum class Lines { frames, other };
std::vector<std::string> frame_lines(const std::string& out, Lines which = Lines::frames) {
  std::vector<std::string> lines;
  const std::string_view mark = "{\"event\":\"neural-frame\"";
  for (std::size_t at = 0; at < out.size();) {
    std::size_t end = out.find('\n', at);
    if (end == std::string::npos) end = out.size();
    std::string_view line(out.data() + at, end - at);
    if (!line.empty() && line.starts_with(mark) == (which == Lines::frames)) lines.emplace_back(line);
    at = end + 1;
  }
  return lines;
}

std::string cmd_output() {
  auto child = test::spawn_cmd(rig().env.options(true, {"--linger", "30"}));
  std::thread errors([fd = child.stderr_fd] { read_to_end(fd); });
  json connect =
      test::request("neural_connect_events", {{"baseUrl", rig().env.backend.base_url()}, {"tenantId", "t1"}});
  std::string line = connect.dump() + "\n";
  if (::write(child.stdin_fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
    throw std::runtime_error("orvik-cmd took no request");
  ::close(child.stdin_fd);
  std::string out = read_to_end(child.stdout_fd);
  errors.join();
  reap(child.process);
  return out;
}

std::string floor_output() {
  const std::string url = rig().env.backend.base_url() + kPath + "?tenant_id=t1";
  int out_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  // the pipe orvik-cmd is given (spawn_cmd)
  ::fcntl(out_pipe[1], F_SETPIPE_SZ, 1 << 20);
  ChildProcess::Spec spec;
  spec.program = ORVIK_CMD_FRAMES_FLOOR_PATH;
  spec.arguments = {ORVIK_CMD_FRAMES_FLOOR_PATH, url, "sse-1"};
  spec.environment = ChildEnvironment::current().entries();
  spec.descriptors = {{1, out_pipe[1]}};
  auto process = ChildProcess::start(spec);
  ::close(out_pipe[1]);
  if (!process) throw std::runtime_error("the floor did not start: " + process.error());
  std::string out = read_to_end(out_pipe[0]);
  reap(*process);
  return out;
}

bench::Sample round(std::string (*run)()) {
  std::size_t frames = 0;
  auto sample = bench::timed([&] {
    frames = frame_lines(run()).size();
    return static_cast<double>(frames);
  });
  if (frames != kEvents + 1) throw std::runtime_error("frames lost: " + std::to_string(frames));
  return sample;
}

void same_lines() {
  const std::string cmd = cmd_output(), bare = floor_output();
  auto ours = frame_lines(cmd);
  auto floor = frame_lines(bare);
  if (ours.size() != kEvents + 1 || ours != floor)
    throw std::runtime_error("orvik-cmd and the floor printed other frames (" + std::to_string(ours.size()) + " and " +
                             std::to_string(floor.size()) + " lines)");
  // the reply that opened the subscription too
  if (frame_lines(cmd, Lines::other) != frame_lines(bare, Lines::other))
    throw std::runtime_error("orvik-cmd and the floor printed other replies");
}

}  // namespace

int main(int argc, char** argv) {
  same_lines();
  return bench::run_figures(
      argc, argv,
      {{"cmd.frames",
        bench::kPerSecond,
        {"orvik-cmd, live subscription printed", [] { return round(cmd_output); }},
        {"libcurl, own splitter, JSON parse, same lines and pipe", [] { return round(floor_output); }}}});
}
