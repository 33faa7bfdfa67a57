#pragma once
// The console's window-test build started as a real process under the test's
// display: its test page's reports arrive as JSON lines on its output.
#include <sys/types.h>

#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/child_process.h"
#include "support/session_bus.h"
#include "support/temp_home.h"

namespace orvik::test {

// A TempHome with a session bus of its own: the consoles started in it are
// one console per bus, as on a desktop, and never meet another test's or the
// user's own.
class ConsoleHome : public TempHome {
 public:
  const std::string& bus_address() const { return bus_.address(); }

 private:
  SessionBus bus_;
};

// HOME, XDG folders, runtime folder and the web view's settings for tests.
std::map<std::string, std::string> window_test_env(const TempHome& home);
// The same plus `scenario` for the test page.
std::map<std::string, std::string> window_test_env(const TempHome& home, const nlohmann::json& scenario);
// The same on the home's own session bus.
std::map<std::string, std::string> window_test_env(const ConsoleHome& home, const nlohmann::json& scenario);

class AppProcess {
 public:
  // `channel_fd`, when given, is the child's fd 3 (the parent keeps its own);
  // `arguments` follow the program's path; `folder` is its working folder.
  AppProcess(const std::string& executable, const std::map<std::string, std::string>& env,
             const std::vector<std::string>& unset_env = {}, int channel_fd = -1,
             const std::vector<std::string>& arguments = {},
             const std::optional<std::filesystem::path>& folder = std::nullopt);
  ~AppProcess();
  AppProcess(const AppProcess&) = delete;
  AppProcess& operator=(const AppProcess&) = delete;

  // Its id; -1 once it is reaped.
  pid_t pid() const { return process_ ? process_->pid() : -1; }
  // Whether it has ended; never waits.
  bool ended() const { return exit_code_.has_value() || !process_ || process_->ended(); }

  // The value of the report `name`; nothing when the process ended first (or
  // hung past the safety limit).
  std::optional<nlohmann::json> report(const std::string& name);

  // The exit code once the process has ended (-1 when killed by a signal or
  // past the safety limit).
  int exit_code();

  // Sends `signal_number` to the process, unless it was already reaped.
  void send_signal(int signal_number);

  // The first line of its standard output, other than a report, that holds
  // `text`; nothing when the output ends first (or past the safety limit).
  std::optional<std::string> output_line(const std::string& text);

  // Everything written to stderr; waits for the process to end.
  std::string error_output();
  std::vector<nlohmann::json> reports();

 private:
  void read_output(int fd);

  std::optional<ChildProcess> process_;
  std::thread out_reader_;
  std::thread err_reader_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<nlohmann::json> reports_;
  std::vector<std::string> other_lines_;
  std::string error_text_;
  bool output_closed_ = false;
  std::optional<int> exit_code_;
};

}  // namespace orvik::test
