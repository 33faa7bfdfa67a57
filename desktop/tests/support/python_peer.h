#pragma once
// desktop/tests/support/python/speech_peer.py run by Debian's Python (which
// has python3-websockets): a websocket peer nobody here wrote. Started with
// its flags, its port read from its first line, ended with SIGTERM.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace orvik::test {

class PythonPeer {
 public:
  explicit PythonPeer(const std::vector<std::string>& flags = {});
  ~PythonPeer();
  PythonPeer(const PythonPeer&) = delete;
  PythonPeer& operator=(const PythonPeer&) = delete;

  std::uint16_t port() const { return port_; }

 private:
  pid_t pid_ = -1;
  std::uint16_t port_ = 0;
};

}  // namespace orvik::test
