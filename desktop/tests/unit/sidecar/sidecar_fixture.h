#pragma once
// What the local agent's tests share: stand-in programs, the agent log, a
// bounded wait, and the console in process with its own candidate list.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/console_log.h"
#include "core/text_lines.h"
#include "sidecar/kill_sidecar_tree.h"
#include "sidecar/start_sidecar.h"
#include "startup/build_context.h"
#include "startup/setup_steps.h"
#include "support/agent_processes.h"
#include "support/settings_env.h"
#include "support/temp_dir.h"
#include "support/temp_home.h"
#include "tools/headless_desktop.h"

namespace orvik {

inline void PrintTo(const NoneStarted& none, std::ostream* out) {
  *out << "none started: " << testing::PrintToString(none.refusals);
}
inline void PrintTo(TimedOut, std::ostream* out) { *out << "timed out"; }

}  // namespace orvik

namespace orvik::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline fs::path write_program(const fs::path& path, const std::string& text, fs::perms perms = fs::perms::owner_all) {
  write_text(path, text);
  fs::permissions(path, perms);
  return path;
}

// A program there that cannot be run: it may not be executed.
inline fs::path not_executable(const fs::path& path) {
  return write_program(path, "#!/bin/sh\n", fs::perms::owner_read | fs::perms::owner_write);
}

template <class Done>
bool eventually(Done done, std::chrono::milliseconds bound = 5000ms) {
  auto deadline = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// A stand-in agent that never listens: it notes its process id, port, token
// and working folder in "<itself>.seen", then waits on a child, which it
// reaps when the stop comes (as the agent reaps its workers).
inline fs::path silent_agent(const fs::path& path) {
  return write_program(path,
                       "#!/bin/sh\n"
                       "trap 'wait; exit 0' TERM\n"
                       "printf '%s\\n' \"$$\" \"$YASKEL_PORT\" \"$YASKEL_LOCAL_TOKEN\" \"$(pwd)\" > \"$0.seen\"\n"
                       "sleep 30 &\n"
                       "wait\n");
}

inline std::vector<std::string> lines_of(const fs::path& file) {
  std::string text = read_text(file);
  std::vector<std::string> lines;
  for (std::string_view line : split_lines(text)) lines.emplace_back(line);
  return lines;
}

// What silent_agent noted, line by line; empty until it ran.
inline std::vector<std::string> seen_by(const fs::path& agent) { return lines_of(agent.string() + ".seen"); }

// Waits until silent_agent `agent`, started as `leader`, has noted what it
// saw and started its child, so that a stop finds its whole tree.
inline bool settled(const fs::path& agent, pid_t leader) {
  return eventually([&] {
    std::vector<std::string> seen = seen_by(agent);
    return seen.size() == 4 && seen[0] == std::to_string(leader) && processes_in_group(leader).size() == 2;
  });
}

inline std::vector<std::string> agent_log_lines(const TempHome& home) {
  return lines_of(home.tmp() / "orvik-desktop-sidecar.log");
}

// The console's states in this process, its agent looked for at the
// candidates given; the agent it started is stopped at the end.
class InProcessConsole {
 public:
  InProcessConsole(const TempHome& home, std::vector<fs::path> candidates, std::chrono::milliseconds ready_limit)
      : env_(home) {
    install_console_log();
    AppContext context = app_context();
    context.sidecar.candidates = std::move(candidates);
    context.sidecar.ready_limit = ready_limit;
    SharedStates states = make_shared_states(context);
    app_ = std::make_unique<App>(std::move(context), desktop_, runtime_, std::move(states));
  }
  ~InProcessConsole() { kill_sidecar_tree(*app_); }

  App& app() { return *app_; }

 private:
  ScopedSettingsEnv env_;
  HeadlessDesktop desktop_{[](const nlohmann::json&) {}, std::nullopt, std::nullopt};
  Runtime runtime_;
  std::unique_ptr<App> app_;
};

inline bool is_lower_hex_token(const std::string& text) {
  return text.size() == 32 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

}  // namespace orvik::test
