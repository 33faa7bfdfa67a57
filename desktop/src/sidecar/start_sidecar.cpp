#include "sidecar/start_sidecar.h"

#include <sys/stat.h>

#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "app/app.h"
#include "core/random_hex.h"
#include "core/trusted_path.h"
#include "sidecar/agent_log.h"
#include "sidecar/agent_probe.h"
#include "sidecar/sidecar_state.h"

extern char** environ;

namespace orvik {

namespace {

namespace fs = std::filesystem;

// The console's own environment with the agent's port and token in place of
// any it already had.
std::vector<std::string> agent_environment(const std::string& token) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string_view text(*entry);
    if (text.starts_with("YASKEL_PORT=") || text.starts_with("YASKEL_LOCAL_TOKEN=")) continue;
    entries.emplace_back(text);
  }
  entries.push_back("YASKEL_PORT=" + std::to_string(kAgentFirstPort));
  entries.push_back("YASKEL_LOCAL_TOKEN=" + token);
  return entries;
}

// ["a", "b"]: each path quoted, its backslashes and quotes escaped.
std::string quoted_list(const std::vector<fs::path>& paths) {
  std::string out = "[";
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (i > 0) out += ", ";
    out += '"';
    for (char c : paths[i].string()) {
      if (c == '\\' || c == '"') out += '\\';
      out += c;
    }
    out += '"';
  }
  return out + "]";
}

bool entry_exists(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// "CREATE_NO_WINDOW" of the agent's start has no meaning here: a process
// gets no window unless it opens one.
Result<AgentProcess> launch_candidate(const fs::path& candidate, const std::vector<std::string>& environment) {
  fs::path folder = candidate.has_parent_path() ? candidate.parent_path() : candidate;
  // A build tree in a shared folder must not let another user plant the
  // agent. The real path is absolute, so the change of working folder
  // cannot redirect it either.
  auto program = trusted_program(candidate);
  if (!program) return std::move(program).take_error();
  return AgentProcess::launch(*program, folder, environment);
}

std::optional<std::uint16_t> wait_until_ready(SidecarState& state, const SidecarConfig& config) {
  auto began = std::chrono::steady_clock::now();
  // The limit is checked before each sweep, so a sweep once begun ends.
  while (std::chrono::steady_clock::now() - began < config.ready_limit) {
    if (auto port = find_sidecar_port()) {
      agent_log("[sidecar] 就绪于端口 " + std::to_string(*port));
      state.sidecar_port.set(*port);
      return port;
    }
    std::this_thread::sleep_for(config.ready_pause);
  }
  return std::nullopt;
}

}  // namespace

StartOutcome start_sidecar(App& app) {
  SidecarState& state = sidecar_state(app);
  const SidecarConfig& config = app.context().sidecar;
  // A second start waits for the first instead of racing it for the port
  // and leaving one agent behind that nothing stops.
  SidecarState::StartTurn turn(state);
  bool launch = true;
  if (turn.waited()) {
    if (auto port = find_sidecar_port()) return *port;
    // The agent the start before this one left may be slow to answer; a
    // second one beside it would be left behind by the stop.
    launch = !state.process_running();
  }
  // The agent takes it as its access token: 32 hexadecimal digits.
  std::string token = random_hex(kUnguessableBytes);
  std::vector<std::string> environment = agent_environment(token);
  std::vector<fs::path> tried;
  NoneStarted none;
  bool launched = false;
  const std::vector<fs::path> no_candidates;
  for (const fs::path& candidate : launch ? config.candidates : no_candidates) {
    if (!entry_exists(candidate)) {
      tried.push_back(candidate);
      continue;
    }
    auto started = launch_candidate(candidate, environment);
    if (!started) {
      std::string refusal = candidate.string() + ": " + started.error();
      agent_log("[sidecar] 启动失败 " + refusal);
      none.refusals.push_back(std::move(refusal));
      tried.push_back(candidate);
      continue;
    }
    state.reap_replaced();
    state.record_process(std::move(started).value());
    state.local_token.set(token);
    agent_log("[sidecar] 已启动: " + candidate.string() + "（token 已注入）");
    launched = true;
    break;
  }
  // Nothing of ours could come up: waiting would only make the person wait
  // for the same answer.
  if (launch && !launched) {
    agent_log("[sidecar] 没有可启动的候选，已尝试: " + quoted_list(tried));
    return none;
  }
  if (auto port = wait_until_ready(state, config)) return *port;
  agent_log("[sidecar] 30s 未就绪，候选已尝试: " + quoted_list(tried));
  return TimedOut{};
}

}  // namespace orvik
