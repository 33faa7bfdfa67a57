#include "support/pulse_server.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace orvik::test {
namespace {

// Runs a PulseAudio client program against the server; its exit status.
int run_client(std::vector<std::string> args, const std::string& server) {
  args.insert(args.begin() + 1, {"-s", server});
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

PulseServer::PulseServer(Microphone microphone) {
  const auto dir = folder_.path();
  std::filesystem::create_directories(dir / "home");
  std::filesystem::create_directories(dir / "run");
  const std::string socket = "module-native-protocol-unix auth-anonymous=1 socket=" + (dir / "native").string();
  std::vector<std::string> args = {"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes",
                                   "--use-pid-file=no", "--log-target=stderr",
                                   "-L", socket,
                                   "-L", "module-null-sink sink_name=speaker",
                                   "-L", "module-always-sink"};
  if (microphone == Microphone::Recording)
    args.insert(args.end(), {"-L", "module-null-sink sink_name=microphone_feed rate=16000 channels=1",
                             "-L", "module-remap-source master=microphone_feed.monitor source_name=microphone"});
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string log_path = (dir / "pulse.log").string();
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    ::setpgid(0, 0);
    ::setenv("HOME", (dir / "home").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (dir / "run").c_str(), 1);
    // No session bus, not even one found through the display: each test's
    // server would claim the bus name, and a second one then fails to start.
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::unsetenv("DISPLAY");
    const int in = ::open("/dev/null", O_RDONLY);
    const int err = ::open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(in, 0);
    ::dup2(err, 1);
    ::dup2(err, 2);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  // Answering once pactl can set the defaults.
  for (int i = 0; i < 100; ++i) {
    if ((microphone == Microphone::None || run_client({"pactl", "set-default-source", "microphone"}, address()) == 0) &&
        run_client({"pactl", "set-default-sink", "speaker"}, address()) == 0)
      return;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  const std::string why = log();
  if (pid_ > 0) {
    ::kill(-pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  throw std::runtime_error("the PulseAudio server did not start: " + why);
}

PulseServer::~PulseServer() {
  if (pid_ <= 0) return;
  ::kill(-pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
}

std::string PulseServer::address() const { return "unix:" + (folder_.path() / "native").string(); }

void PulseServer::say(const std::filesystem::path& wav) {
  if (run_client({"paplay", "--device=microphone_feed", wav.string()}, address()) != 0)
    throw std::runtime_error("paplay could not play " + wav.string() + ": " + log());
}

std::string PulseServer::log() const {
  std::ifstream in(folder_.path() / "pulse.log");
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace orvik::test
