#include "support/service_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace orvik::test {

ServiceProcess::ServiceProcess(std::vector<std::string> flags) {
  char pattern[] = "/tmp/orvik-iv-test-XXXXXX";
  if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
  folder_ = pattern;
  const std::string key_file = (folder_ / "key").string();
  {
    std::ofstream key(key_file);
    key << kServiceKey << "\n";
  }
  std::vector<std::string> args = {ORVIK_INTERVIEW_SERVICE, "--key-file", key_file, "--port", "0"};
  args.insert(args.end(), flags.begin(), flags.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string errors = (folder_ / "stderr.txt").string();

  int out[2];
  if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    ::setpgid(0, 0);
    int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int in = ::open("/dev/null", O_RDONLY);
    ::dup2(in, 0);
    ::dup2(out[1], 1);
    ::dup2(err, 2);
    ::close(out[0]);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  // The port line; sanitizer builds start slowly.
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (line.find('\n') == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{out[0], POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char c;
    if (::read(out[0], &c, 1) != 1) break;
    line += c;
  }
  ::close(out[0]);
  if (line.find('\n') == std::string::npos) throw std::runtime_error("the service printed no port: " + error_output());
  port_ = static_cast<std::uint16_t>(std::stoi(line));
}

ServiceProcess::~ServiceProcess() {
  if (!reaped_) {
    ::kill(-pid_, SIGKILL);
    wait_exit(10);
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

int ServiceProcess::wait_exit(int seconds) {
  for (int i = 0; i < seconds * 100 && !reaped_; ++i) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      reaped_ = true;
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  return reaped_ ? status_ : -1;
}

bool ServiceProcess::running() {
  if (reaped_) return false;
  int status = 0;
  if (::waitpid(pid_, &status, WNOHANG) != pid_) return true;
  reaped_ = true;
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return false;
}

int ServiceProcess::terminate() {
  if (!reaped_) ::kill(pid_, SIGTERM);
  return wait_exit(30);
}

std::string ServiceProcess::error_output() const {
  std::ifstream in(folder_ / "stderr.txt");
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace orvik::test
