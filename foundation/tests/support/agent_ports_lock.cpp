#include "support/agent_ports_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "core/descriptor_io.h"

namespace orvik::test {

AgentPortsLock::AgentPortsLock() {
  // Ports belong to a network namespace: runs in private ones never wait on each other.
  std::error_code error;
  std::string net = std::filesystem::read_symlink("/proc/self/ns/net", error).string();
  std::string digits;
  for (char c : net)
    if (c >= '0' && c <= '9') digits += c;
  fd_ = ::open(("/tmp/orvik-agent-ports-" + digits + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd_ >= 0) retry_interrupted([&] { return ::flock(fd_, LOCK_EX); });
}

AgentPortsLock::~AgentPortsLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace orvik::test
