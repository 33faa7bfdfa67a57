#include "support/python_peer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

extern char** environ;

namespace orvik::test {

PythonProcess::PythonProcess(const std::string& script, const std::vector<std::string>& flags) {
  int in[2];
  int out[2];
  if (::pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  if (::pipe2(out, O_CLOEXEC) != 0) {
    ::close(in[0]);
    ::close(in[1]);
    throw std::runtime_error("pipe failed");
  }
  std::vector<std::string> args{"/usr/bin/python3", std::string(ORVIK_SOURCE_TREE) + "/" + script};
  args.insert(args.end(), flags.begin(), flags.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  int failed = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  in_ = in[1];
  out_ = out[0];
  if (failed != 0) {
    ::close(in_);
    ::close(out_);
    throw std::runtime_error("cannot start /usr/bin/python3");
  }
}

PythonProcess::~PythonProcess() {
  ::close(in_);
  ::kill(pid_, SIGTERM);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  ::close(out_);
}

std::string PythonProcess::read_line() {
  std::string line;
  char c;
  while (::read(out_, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

void PythonProcess::write_line(const std::string& line) {
  std::string text = line + "\n";
  for (std::size_t at = 0; at < text.size();) {
    ssize_t n = ::write(in_, text.data() + at, text.size() - at);
    if (n <= 0) throw std::runtime_error("the Python program stopped reading");
    at += static_cast<std::size_t>(n);
  }
}

PythonPeer::PythonPeer(const std::vector<std::string>& flags)
    : process_("desktop/tests/support/python/speech_peer.py", flags) {
  std::string line = process_.read_line();
  if (line.empty()) throw std::runtime_error("speech_peer.py printed no port");
  port_ = static_cast<std::uint16_t>(std::stoi(line));
}

}  // namespace orvik::test
