#pragma once
// Python programs run by Debian's Python (which has python3-websockets),
// talking with the test by lines: PythonPeer runs
// desktop/tests/support/python/speech_peer.py, a websocket peer nobody here
// wrote, its port read from its first line. Each ends with SIGTERM.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/child_process.h"
#include "core/line_reader.h"

namespace orvik::test {

class PythonProcess {
 public:
  // `script` relative to the source tree.
  PythonProcess(const std::string& script, const std::vector<std::string>& args);
  ~PythonProcess();
  PythonProcess(const PythonProcess&) = delete;
  PythonProcess& operator=(const PythonProcess&) = delete;

  // The next line of its output without the line feed; empty once it ended.
  std::string read_line();
  // One line to its input.
  void write_line(const std::string& line);

 private:
  std::optional<ChildProcess> process_;
  int in_ = -1;
  int out_ = -1;
  std::optional<LineReader> lines_;
};

class PythonPeer {
 public:
  explicit PythonPeer(const std::vector<std::string>& flags = {});

  std::uint16_t port() const { return port_; }

 private:
  PythonProcess process_;
  std::uint16_t port_ = 0;
};

}  // namespace orvik::test
