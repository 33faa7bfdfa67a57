/*
 * Runs a PulseAudio server of its own for a test, with its socket, home and log in one folder, and
 * drives it through the command-line clients pactl and paplay. The constructor loads the sinks,
 * then returns once the server has accepted its defaults, so later calls find it answering.
 * Playing a file feeds the virtual microphone, and the two counts parse pactl's listings. Failures
 * throw with the server's log in the message.
 */
#include "support/pulse_server.h"

#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/env.h"
#include "core/private_files.h"
#include "core/program_output.h"
#include "core/text_lines.h"

namespace orvik::test {
namespace {

ChildProcess::Spec program_on_path(std::vector<std::string> args) {
  // The name is copied into program before args is moved away; args must hold at least that name.
  ChildProcess::Spec spec;
  spec.program = args.front();
  spec.arguments = std::move(args);
  spec.lookup = ChildProcess::Lookup::path;
  return spec;
}

// Runs a PulseAudio client program against the server; its exit status.
int run_client(std::vector<std::string> args, const std::string& server) {
  // The server goes right behind the program name: {"pactl", "set-default-sink", "speaker"}
  // becomes pactl -s <server> set-default-sink speaker.
  args.insert(args.begin() + 1, {"-s", server});
  ChildProcess::Spec spec = program_on_path(std::move(args));
  spec.environment = ChildEnvironment::current().entries();
  spec.descriptors = {{0}, {1}, {2}};
  auto client = ChildProcess::start(spec);
  if (!client) return 127;
  ChildProcess::Exit exit = client->wait();
  // Follows the shell's convention, so a client killed by signal 9 gives 137 and one that cannot
  // start gives 127.
  return exit.signal == 0 ? exit.code : 128 + exit.signal;
}

}  // namespace

PulseServer::PulseServer(Microphone microphone) {
  const auto dir = folder_.path();
  std::filesystem::create_directories(dir / "home");
  std::filesystem::create_directories(dir / "run");
  // Anonymous access is needed because the server gets a home of its own, so clients share no
  // cookie with it.
  const std::string socket = "module-native-protocol-unix auth-anonymous=1 socket=" + (dir / "native").string();
  std::vector<std::string> args = {"pulseaudio",
                                   "-n",
                                   "--daemonize=no",
                                   "--exit-idle-time=-1",
                                   "--disable-shm=yes",
                                   "--use-pid-file=no",
                                   "--log-target=stderr",
                                   "-L",
                                   socket,
                                   "-L",
                                   "module-null-sink sink_name=speaker",
                                   "-L",
                                   "module-always-sink"};
  // What is played into microphone_feed comes out of its monitor, which the remap offers as the
  // source named microphone.
  if (microphone == Microphone::Recording)
    args.insert(args.end(), {"-L", "module-null-sink sink_name=microphone_feed rate=16000 channels=1", "-L",
                             "module-remap-source master=microphone_feed.monitor source_name=microphone"});
  ChildProcess::Spec spec = program_on_path(std::move(args));
  // No session bus, not even one found through the display: each test's
  // server would claim the bus name, and a second one then fails to start.
  spec.environment = ChildEnvironment::current()
                         .set("HOME", (dir / "home").string())
                         .set("XDG_RUNTIME_DIR", (dir / "run").string())
                         .unset("DBUS_SESSION_BUS_ADDRESS")
                         .unset("DISPLAY")
                         .entries();
  const int log_file = ::open((dir / "pulse.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  spec.descriptors = {{0}, {1, log_file}, {2, log_file}};
  auto started = ChildProcess::start(spec);
  // The child has its own copies of the descriptor, so this one is closed whether or not the start
  // worked.
  if (log_file >= 0) ::close(log_file);
  if (!started) throw std::runtime_error("the PulseAudio server did not start: " + started.error());
  server_.emplace(std::move(started).value());
  // Answering once pactl can set the defaults.
  for (int i = 0; i < 100; ++i) {
    // Without a microphone the first half is true at once and only the sink is set. Up to 100
    // tries with 100 ms between them give about ten seconds plus the clients' own time.
    if ((microphone == Microphone::None || run_client({"pactl", "set-default-source", "microphone"}, address()) == 0) &&
        run_client({"pactl", "set-default-sink", "speaker"}, address()) == 0)
      return;
    // A server that has ended will never answer, so the remaining tries are skipped.
    if (server_->ended()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  const std::string why = log();
  server_.reset();
  throw std::runtime_error("the PulseAudio server did not start: " + why);
}

std::string PulseServer::address() const { return "unix:" + (folder_.path() / "native").string(); }

void PulseServer::say(const std::filesystem::path& wav) {
  // Needs Microphone::Recording, as microphone_feed exists only then; returns after paplay has
  // exited.
  if (run_client({"paplay", "--device=microphone_feed", wav.string()}, address()) != 0)
    throw std::runtime_error("paplay could not play " + wav.string() + ": " + log());
}

std::size_t PulseServer::recordings() {
  ChildProcess::Spec spec = program_on_path({"pactl", "-s", address(), "list", "short", "source-outputs"});
  spec.environment = ChildEnvironment::current().entries();
  Result<ProgramOutput> listed = run_for_output(std::move(spec), ErrorOutput::as_given, 1u << 20);
  if (!listed.ok() || !listed->exit.succeeded())
    throw std::runtime_error("pactl could not list the recordings: " + log());
  // index, source, client ("-" for a module's own), driver, format; tab-separated
  std::size_t count = 0;
  for (std::string_view line : split_lines(listed->text)) {
    // For "5\t1\t12\t..." the second tab is at 3 and the client starts at 4, so the line counts;
    // "5\t1\t-\t..." does not. In a line without tabs npos + 1 wraps to 0, and the second search
    // finds nothing either.
    const std::size_t after_source = line.find('\t', line.find('\t') + 1);
    if (after_source != std::string_view::npos && line.substr(after_source + 1, 2) != "-\t") ++count;
  }
  return count;
}

std::size_t PulseServer::playbacks() {
  ChildProcess::Spec spec = program_on_path({"pactl", "-s", address(), "list", "sink-inputs"});
  // pactl translates its long listing, and the match below needs the English words.
  spec.environment = ChildEnvironment::current().set("LC_ALL", "C").entries();
  Result<ProgramOutput> listed = run_for_output(std::move(spec), ErrorOutput::as_given, 1u << 20);
  if (!listed.ok() || !listed->exit.succeeded())
    throw std::runtime_error("pactl could not list the playbacks: " + log());
  std::size_t count = 0;
  // A paused stream stays listed as corked, so only streams that are running count.
  for (std::string_view line : split_lines(listed->text))
    if (line.find("Corked: no") != std::string_view::npos) ++count;
  return count;
}

// An unreadable log gives an empty string, so the callers' error messages can still be built.
std::string PulseServer::log() const { return read_whole_file(folder_.path() / "pulse.log", 64u << 20).value_or(""); }

}  // namespace orvik::test
