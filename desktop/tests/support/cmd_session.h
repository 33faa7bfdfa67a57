#pragma once
// orvik-cmd driven one request at a time, for tests whose next request
// depends on what the runner printed so far (a replay after frames arrived,
// a second connect after the first one's reply).
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/cmd_runner.h"

namespace orvik::test {

class CmdSession {
 public:
  explicit CmdSession(const CmdOptions& options);
  ~CmdSession();  // finish() unless done
  CmdSession(const CmdSession&) = delete;
  CmdSession& operator=(const CmdSession&) = delete;

  // Closes the input and waits for the runner to end: after its linger, so
  // every stream that ended within it has printed its last line. The lines
  // stay readable.
  void finish();

  // Writes one request line.
  void send(const nlohmann::json& request);
  // Sends `request` with a fresh "id" and waits for its reply line; a
  // request of many megabytes may take longer under the sanitizers.
  nlohmann::json call(nlohmann::json request, std::chrono::seconds bound = std::chrono::seconds(20));

  // Every JSON line printed so far (a program the runner started may share
  // its output; what it prints is left out).
  std::vector<nlohmann::json> lines() const;
  // The same lines as printed (key order kept).
  std::vector<std::string> texts() const;
  // How many lines were printed so far: where the lines after what comes next begin.
  std::size_t line_count() const;
  // The runner's process id.
  int pid() const { return child_.process.pid(); }
  // Payloads of the app events named `name` so far.
  std::vector<nlohmann::json> events(const std::string& name) const;
  // Waits (bounded, for slow machines) until `done` holds for the lines so far.
  bool wait_for(const std::function<bool(const std::vector<nlohmann::json>&)>& done,
                std::chrono::seconds bound = std::chrono::seconds(20)) const;

 private:
  void read_lines();

  SpawnedCmd child_;
  bool finished_ = false;
  int next_id_ = 1;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<nlohmann::json> lines_;
  std::vector<std::string> texts_;
  std::thread reader_;
};

}  // namespace orvik::test
