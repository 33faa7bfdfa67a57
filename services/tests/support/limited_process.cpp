#include "support/limited_process.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <iterator>
#include <stdexcept>

#include "core/env.h"
#include "core/line_reader.h"
#include "core/pipe.h"
#include "core/private_files.h"

namespace orvik::test {

namespace {

ScratchFolder scratch_folder() {
  auto made = ScratchFolder::create("orvik-limited", "/tmp");
  if (!made) throw std::runtime_error("cannot make a folder: " + made.error());
  return std::move(made).value();
}

}  // namespace

LimitedProcess::LimitedProcess(const ProgramStart& start) : folder_(scratch_folder()) {
  ChildEnvironment environment = ChildEnvironment::current();
  environment.set("TMPDIR", folder_.path().string());
  // What a program keeps across restarts stays out of the user's own state folder.
  environment.set("XDG_STATE_HOME", (folder_.path() / "state").string());
  for (const auto& [key, value] : start.env) environment.set(key, value);
  // The limit, soft and hard, set by a shell that then becomes the program:
  // a spawned child runs nothing of this process's own before exec.
  ChildProcess::Spec spec;
  spec.program = "/bin/sh";
  spec.arguments = {"sh", "-c", "ulimit -n \"$0\" && exec \"$@\"", std::to_string(start.descriptor_limit), start.path};
  spec.arguments.insert(spec.arguments.end(), start.args.begin(), start.args.end());
  spec.environment = std::move(environment).entries();
  Pipe out = Pipe::make().value();
  int err = ::open((folder_.path() / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  spec.descriptors = {{0}, {1, out.write_end()}, {2, err}};
  auto started = ChildProcess::start(spec);
  if (err >= 0) ::close(err);
  if (!started) throw std::runtime_error("cannot start " + start.path + ": " + started.error());
  process_.emplace(std::move(started).value());
  pid_ = process_->pid();
  out.close_write();
  // The first line; sanitizer builds start slowly.
  auto first = LineReader(out.read_end()).next(std::chrono::steady_clock::now() + std::chrono::seconds(30));
  std::string line = first.value_or("");
  std::size_t digits = line.find_last_not_of("0123456789");
  digits = digits == std::string::npos ? 0 : digits + 1;
  if (!first || digits == line.size() || !std::isdigit(static_cast<unsigned char>(line[digits]))) {
    throw std::runtime_error(start.path + " printed no port: " + line + error_output());
  }
  port_ = static_cast<std::uint16_t>(std::stoi(line.substr(digits)));
  first_line_ = line + "\n";  // the reader gives only lines ended by one
}

std::size_t LimitedProcess::open_descriptors() const {
  auto entries = std::filesystem::directory_iterator("/proc/" + std::to_string(pid_) + "/fd");
  return static_cast<std::size_t>(std::distance(entries, std::filesystem::directory_iterator{}));
}

std::string LimitedProcess::error_output() const {
  return read_whole_file(folder_.path() / "stderr.txt", 64u << 20).value_or("");
}

}  // namespace orvik::test
