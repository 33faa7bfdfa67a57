#pragma once
// The real orvik-interview-service for tests: started in a process group of
// its own with a key file and port 0; the port is its first line of output.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/child_process.h"
#include "core/temp_folder.h"

namespace orvik::test {

inline constexpr const char* kServiceKey = "iv-test-key-0123456789";

// The program as built.
std::string service_program();

class ServiceProcess {
 public:
  // `flags` after the key file and port, e.g. {"--board-step-ms", "0"}.
  // It keeps what it keeps in `state_dir`, by default a folder of its own
  // (so never in the user's own state folder); a service started again on
  // the same folder finds it there.
  explicit ServiceProcess(std::vector<std::string> flags = {}, std::filesystem::path state_dir = {});
  ~ServiceProcess();  // SIGKILL to the group, reaped
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;

  std::uint16_t port() const { return port_; }
  pid_t pid() const { return pid_; }
  // True while the process has not ended.
  bool running();
  // SIGTERM, then its exit status (128 + signal when killed); -1 when it
  // does not end within a while. A sanitizer's report at the end (a leak,
  // a race) makes the status non-zero.
  int terminate();
  // SIGKILL, then its exit status.
  int kill();
  const std::filesystem::path& state_dir() const { return state_dir_; }
  std::string error_output() const;

 private:
  int wait_exit(int seconds);

  ScratchFolder folder_;
  std::filesystem::path state_dir_;
  std::optional<ChildProcess> process_;
  pid_t pid_ = -1;
  std::optional<int> status_;
  std::uint16_t port_ = 0;
};

}  // namespace orvik::test
