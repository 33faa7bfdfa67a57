/*
 * Runs a program as a child process and collects what it writes. One thread sorts its standard
 * output into JSON reports and other lines, another gathers stderr, and both store under mutex_.
 * report() and output_line() sleep on changed_ until a match arrives or the output closes. Ending
 * goes through exit_code(), which reaps the child once and remembers the result; the destructor
 * and error_output() rely on that. exit_code_ is not guarded by the mutex, so the calls that end
 * or signal the child belong on one thread.
 */
#include "support/app_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include "core/descriptor_io.h"
#include "core/env.h"
#include "core/line_reader.h"
#include "core/pipe.h"

namespace orvik::test {

using nlohmann::json;

namespace {

// A hung window must not hang the suite; this is a safety net, not a measure.
constexpr auto kSafetyLimit = std::chrono::seconds(30);

}  // namespace

std::map<std::string, std::string> window_test_env(const TempHome& home) {
  std::map<std::string, std::string> env = home.env();
  // XDG_RUNTIME_DIR has to be a folder of its owner alone, hence mode 0700 whatever the umask
  // gave.
  std::filesystem::path runtime = home.root() / "run";
  std::filesystem::create_directories(runtime);
  ::chmod(runtime.c_str(), 0700);
  env["XDG_RUNTIME_DIR"] = runtime.string();
  env["XDG_CACHE_HOME"] = (home.root() / ".cache").string();
  env["WEBKIT_DISABLE_DMABUF_RENDERER"] = "1";
  env["NO_AT_BRIDGE"] = "1";
  // Keeps GTK's file dialogs in the console's own process instead of handing them to the desktop
  // portal, where a driver inside the console could not reach them.
  env["GTK_USE_PORTAL"] = "0";
  return env;
}

std::map<std::string, std::string> window_test_env(const TempHome& home, const json& scenario) {
  std::map<std::string, std::string> env = window_test_env(home);
  env["ORVIK_TEST_SCENARIO"] = scenario.dump();
  return env;
}

std::map<std::string, std::string> window_test_env(const ConsoleHome& home, const json& scenario) {
  // The cast picks the TempHome overload; without it this function would call itself without end.
  std::map<std::string, std::string> env = window_test_env(static_cast<const TempHome&>(home), scenario);
  env["DBUS_SESSION_BUS_ADDRESS"] = home.bus_address();
  return env;
}

AppProcess::AppProcess(const std::string& executable, const std::map<std::string, std::string>& env,
                       const std::vector<std::string>& unset_env, int channel_fd,
                       const std::vector<std::string>& arguments, const std::optional<std::filesystem::path>& folder) {
  ChildEnvironment environment = ChildEnvironment::current();
  // Names are unset before the new values are set, so a name in both lists ends up set.
  for (const auto& name : unset_env) environment.unset(name);
  for (const auto& [key, value] : env) environment.set(key, value);
  Pipe out = Pipe::make().value(), err = Pipe::make().value();
  ChildProcess::Spec spec;
  spec.program = executable;
  if (!arguments.empty()) {
    // The argument list begins with the program's own path, as argv[0]; it is left empty when
    // there are no arguments to pass.
    spec.arguments = {executable};
    spec.arguments.insert(spec.arguments.end(), arguments.begin(), arguments.end());
  }
  spec.folder = folder;
  spec.environment = std::move(environment).entries();
  spec.descriptors = {{0}, {1, out.write_end()}, {2, err.write_end()}};
  if (channel_fd >= 0) spec.descriptors.push_back({3, channel_fd});
  auto started = ChildProcess::start(spec);
  if (!started) throw std::runtime_error("spawn failed: " + started.error());
  process_.emplace(std::move(started).value());
  // The parent must drop its copies of the write ends, or the readers would never see the end of
  // the output and joining them would hang.
  out.close_write();
  err.close_write();
  // The thread takes over the read end and closes it when done.
  out_reader_ = std::thread([this, fd = out.take_read()] { read_output(fd); });
  err_reader_ = std::thread([this, fd = err.take_read()] {
    char buf[4096];
    for (ssize_t n; (n = read_some(fd, buf, sizeof buf)) > 0;) {
      std::lock_guard lock(mutex_);
      error_text_.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
  });
}

AppProcess::~AppProcess() {
  // The child is ended before the joins because the readers stop only when the pipes' write ends
  // are closed.
  if (!exit_code_ && process_) {
    process_->signal(SIGKILL);
    exit_code();
  }
  if (out_reader_.joinable()) out_reader_.join();
  if (err_reader_.joinable()) err_reader_.join();
}

void AppProcess::read_output(int fd) {
  LineReader lines(fd);
  while (auto text = lines.next()) {
    // Parsing without exceptions turns a line that is no JSON into a discarded value, which is no
    // object and so lands among the other lines.
    json line = json::parse(*text, nullptr, false);
    std::lock_guard lock(mutex_);
    if (line.is_object() && line.contains("report")) {
      reports_.push_back(std::move(line));
    } else {
      other_lines_.push_back(std::move(*text));
    }
    changed_.notify_all();
  }
  ::close(fd);
  std::lock_guard lock(mutex_);
  // Set after the last line is stored, so a waiter whose line never came wakes now and not at the
  // safety limit.
  output_closed_ = true;
  changed_.notify_all();
}

std::optional<json> AppProcess::report(const std::string& name) {
  std::unique_lock lock(mutex_);
  std::optional<json> found;
  // The stored reports are searched before output_closed_ is looked at, so a report written just
  // before the process ended is still found. Reports are not used up: asking again for a name
  // gives its first report again.
  changed_.wait_for(lock, kSafetyLimit, [&] {
    for (const auto& line : reports_)
      if (line["report"] == name) {
        found = line["value"];
        return true;
      }
    return output_closed_;
  });
  return found;
}

std::optional<std::string> AppProcess::output_line(const std::string& text) {
  std::unique_lock lock(mutex_);
  std::optional<std::string> found;
  changed_.wait_for(lock, kSafetyLimit, [&] {
    for (const auto& line : other_lines_)
      if (line.find(text) != std::string::npos) {
        found = line;
        return true;
      }
    return output_closed_;
  });
  return found;
}

void AppProcess::send_signal(int signal_number) {
  if (!exit_code_ && process_) process_->signal(signal_number);
}

int AppProcess::exit_code() {
  if (exit_code_) return *exit_code_;
  auto exit = process_->wait_until(std::chrono::steady_clock::now() + kSafetyLimit);
  if (!exit) {
    // Past the limit the child is stopped and -1 is remembered. Otherwise an exit with 3 gives 3,
    // and a death by SIGKILL gives -1.
    process_->stop(std::chrono::milliseconds(0));
    exit_code_ = -1;
    return -1;
  }
  exit_code_ = exit->signal == 0 ? exit->code : -1;
  return *exit_code_;
}

std::string AppProcess::error_output() {
  exit_code();
  // The process may be gone while its last text is still in the pipe; joining the reader first
  // makes the text complete.
  if (err_reader_.joinable()) err_reader_.join();
  std::lock_guard lock(mutex_);
  return error_text_;
}

std::vector<json> AppProcess::reports() {
  std::lock_guard lock(mutex_);
  return reports_;
}

}  // namespace orvik::test
