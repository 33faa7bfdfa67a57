/*
 * Starts the real service as a child process, learns its port from its first line of output and
 * later ends it and reports its status. The constructor returns once the port is known, so a test
 * can connect straight away. The exit status is stored when the process is first found ended, and
 * running, terminate and kill all go by that stored value.
 */
#include "support/service_process.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include "core/env.h"
#include "core/line_reader.h"
#include "core/pipe.h"
#include "core/private_files.h"

namespace orvik::test {

namespace {

ScratchFolder scratch_folder() {
  auto made = ScratchFolder::create("orvik-iv-test", "/tmp");
  if (!made) throw std::runtime_error("cannot make a folder: " + made.error());
  return std::move(made).value();
}

constexpr std::size_t kLogCap = 64u << 20;

// Follows the shell's convention: an exit with code 3 gives 3, a death by SIGKILL (9) gives 137.
int status_of(const ChildProcess::Exit& exit) { return exit.signal == 0 ? exit.code : 128 + exit.signal; }

}  // namespace

std::string service_program() { return ORVIK_INTERVIEW_SERVICE; }

ServiceProcess::ServiceProcess(std::vector<std::string> flags, std::filesystem::path state_dir)
    : folder_(scratch_folder()), state_dir_(state_dir.empty() ? folder_.path() / "state" : std::move(state_dir)) {
  const std::string key_file = (folder_.path() / "key").string();
  // Only its owner may read it, or the service refuses it.
  if (auto written = replace_file_contents(key_file, std::string(kServiceKey) + "\n"); !written)
    throw std::runtime_error("cannot write the key file: " + written.error());
  ChildProcess::Spec spec;
  spec.program = ORVIK_INTERVIEW_SERVICE;
  spec.arguments = {ORVIK_INTERVIEW_SERVICE, "--key-file", key_file, "--port", "0", "--state-dir", state_dir_.string()};
  // Port 0 lets the kernel choose, so services of several tests can run side by side.
  spec.arguments.insert(spec.arguments.end(), flags.begin(), flags.end());
  spec.environment = ChildEnvironment::current().entries();
  Pipe out = Pipe::make().value();
  // Standard error goes to a file, so the service cannot block on a full pipe that no one reads,
  // and error_output can be called at any time.
  int err = ::open((folder_.path() / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  spec.descriptors = {{0}, {1, out.write_end()}, {2, err}};
  auto started = ChildProcess::start(spec);
  if (err >= 0) ::close(err);
  if (!started) throw std::runtime_error("cannot start the service: " + started.error());
  process_.emplace(std::move(started).value());
  pid_ = process_->pid();
  // With the write end closed here, a service that dies early ends the read below at once instead
  // of using up its 30 seconds.
  out.close_write();
  // The port line; sanitizer builds start slowly.
  auto line = LineReader(out.read_end()).next(std::chrono::steady_clock::now() + std::chrono::seconds(30));
  if (!line) throw std::runtime_error("the service printed no port: " + error_output());
  port_ = static_cast<std::uint16_t>(std::stoi(*line));
}

ServiceProcess::~ServiceProcess() = default;

int ServiceProcess::wait_exit(int seconds) {
  if (status_) return *status_;
  auto exit = process_->wait_until(std::chrono::steady_clock::now() + std::chrono::seconds(seconds));
  // A timeout is not stored, so a later call can wait again.
  if (!exit) return -1;
  status_ = status_of(*exit);
  return *status_;
}

bool ServiceProcess::running() {
  if (status_) return false;
  auto exit = process_->reap_if_ended();
  if (!exit) return true;
  status_ = status_of(*exit);
  return false;
}

int ServiceProcess::kill() {
  // Once the end is known no signal is sent, and the stored status is returned.
  if (!status_) process_->signal(SIGKILL);
  return wait_exit(30);
}

int ServiceProcess::terminate() {
  if (!status_) process_->signal(SIGTERM);
  return wait_exit(30);
}

std::string ServiceProcess::error_output() const {
  return read_whole_file(folder_.path() / "stderr.txt", kLogCap).value_or("");
}

}  // namespace orvik::test
