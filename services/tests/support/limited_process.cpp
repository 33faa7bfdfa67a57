#include "support/limited_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace orvik::test {

LimitedProcess::LimitedProcess(const ProgramStart& start) {
  char pattern[] = "/tmp/orvik-limited-XXXXXX";
  if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
  folder_ = pattern;

  std::map<std::string, std::string> values;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string text(*entry);
    if (auto eq = text.find('='); eq != std::string::npos) values[text.substr(0, eq)] = text.substr(eq + 1);
  }
  values["TMPDIR"] = folder_.string();
  for (const auto& [key, value] : start.env) values[key] = value;
  std::vector<std::string> texts;
  for (const auto& [key, value] : values) texts.push_back(key + "=" + value);
  std::vector<char*> envp;
  for (auto& text : texts) envp.push_back(text.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = {start.path};
  args.insert(args.end(), start.args.begin(), start.args.end());
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const std::string errors = (folder_ / "stderr.txt").string();

  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    ::setpgid(0, 0);
    const rlimit limit{static_cast<rlim_t>(start.descriptor_limit), static_cast<rlim_t>(start.descriptor_limit)};
    int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int in = ::open("/dev/null", O_RDONLY);
    ::dup2(in, 0);
    ::dup2(out[1], 1);
    ::dup2(err, 2);
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(126);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(out[1]);
  // The first line; sanitizer builds start slowly.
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
  std::size_t digits = line.find_last_not_of("0123456789\n");
  digits = digits == std::string::npos ? 0 : digits + 1;
  if (line.find('\n') == std::string::npos || !std::isdigit(static_cast<unsigned char>(line[digits]))) {
    throw std::runtime_error(start.path + " printed no port: " + line + error_output());
  }
  port_ = static_cast<std::uint16_t>(std::stoi(line.substr(digits)));
}

LimitedProcess::~LimitedProcess() {
  ::kill(-pid_, SIGKILL);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

std::size_t LimitedProcess::open_descriptors() const {
  auto entries = std::filesystem::directory_iterator("/proc/" + std::to_string(pid_) + "/fd");
  return static_cast<std::size_t>(std::distance(entries, std::filesystem::directory_iterator{}));
}

std::string LimitedProcess::error_output() const {
  std::ifstream in(folder_ / "stderr.txt");
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace orvik::test
