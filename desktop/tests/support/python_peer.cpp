/*
 * Starts a Python script with a pipe on each of its standard input and output, so a test can
 * exchange lines with it. PythonPeer builds on this and waits for the script's first line to learn
 * its port.
 */
#include "support/python_peer.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <stdexcept>

#include "core/descriptor_io.h"
#include "core/env.h"
#include "core/pipe.h"

namespace orvik::test {

PythonProcess::PythonProcess(const std::string& script, const std::vector<std::string>& flags) {
  Pipe in = Pipe::make().value(), out = Pipe::make().value();
  ChildProcess::Spec spec;
  spec.program = "/usr/bin/python3";
  spec.arguments = {"/usr/bin/python3", std::string(ORVIK_SOURCE_TREE) + "/" + script};
  spec.arguments.insert(spec.arguments.end(), flags.begin(), flags.end());
  spec.environment = ChildEnvironment::current().entries();
  spec.descriptors = {{0, in.read_end()}, {1, out.write_end()}};
  auto started = ChildProcess::start(spec);
  if (!started) throw std::runtime_error("cannot start /usr/bin/python3");
  process_.emplace(std::move(started).value());
  in_ = in.take_write();
  out_ = out.take_read();
  lines_.emplace(out_);
}

// The output pipe stays open until the script has been reaped, so a last write of its own cannot
// hit a closed pipe.
PythonProcess::~PythonProcess() {
  ::close(in_);
  process_->signal(SIGTERM);
  process_->wait();
  ::close(out_);
}

// An empty line and the end of output look the same to the caller.
std::string PythonProcess::read_line() { return lines_->next().value_or(""); }

void PythonProcess::write_line(const std::string& line) {
  if (write_all(in_, line + "\n") != 0) throw std::runtime_error("the Python program stopped reading");
}

PythonPeer::PythonPeer(const std::vector<std::string>& flags)
    : process_("desktop/tests/support/python/speech_peer.py", flags) {
  // Blocks until the script has printed its port.
  std::string line = process_.read_line();
  if (line.empty()) throw std::runtime_error("speech_peer.py printed no port");
  port_ = static_cast<std::uint16_t>(std::stoi(line));
}

}  // namespace orvik::test
