#include "update/package_install.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "core/child_process.h"
#include "core/descriptor_io.h"
#include "core/env.h"
#include "core/pipe.h"
#include "core/program_output.h"
#include "core/temp_folder.h"

namespace orvik {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kOutputLimit = 64 * 1024;

ErrorText os_error(const std::string& what, int error) { return fail(what + ": " + std::strerror(error)); }

Status write_private_file(const fs::path& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return os_error("cannot write the update package", errno);
  int failed = write_all(fd, bytes);
  if (failed == 0 && ::fsync(fd) != 0) failed = errno;
  if (::close(fd) != 0 && failed == 0) failed = errno;
  if (failed != 0) return os_error("cannot write the update package", failed);
  return done();
}

std::string last_line(const std::string& text) {
  std::string last, line;
  std::istringstream in(text);
  while (std::getline(in, line))
    if (line.find_first_not_of(" \t\r") != std::string::npos) last = line;
  return last;
}

Result<ProgramOutput> run(std::vector<std::string> arguments) {
  ChildProcess::Spec spec;
  spec.program = arguments.front();
  spec.arguments = std::move(arguments);
  spec.environment = ChildEnvironment::current().entries();
  spec.descriptors = {{0}};
  spec.lookup = ChildProcess::Lookup::path;
  return run_for_output(std::move(spec), ErrorOutput::with_output, kOutputLimit);
}

// The package's name and version, as its control file gives them.
Status check_control(const fs::path& file, const InstalledPackage& installed, std::string_view announced_version) {
  auto fields = run({"dpkg-deb", "--field", file.string(), "Package", "Version"});
  if (!fields) return fail("cannot read the update package: " + fields.error());
  if (!fields->exit.succeeded()) return fail("cannot read the update package: " + last_line(fields->text));
  std::string name, version, line;
  std::istringstream in(fields->text);
  while (std::getline(in, line)) {
    if (line.starts_with("Package: ")) name = line.substr(9);
    if (line.starts_with("Version: ")) version = line.substr(9);
  }
  const std::string wanted = debian_version(announced_version);
  if (name != installed.name || version != wanted)
    return fail("the update package is " + name + " " + version + ", not " + installed.name + " " + wanted);
  return done();
}

// The package manager's own account of a failure: dpkg's first line (apt
// and dpkg begin theirs with "E: " and "dpkg: "), else the last line.
std::string own_words(const std::string& text) {
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line))
    if (line.starts_with("dpkg: ") || line.starts_with("E: ")) return line;
  return last_line(text);
}

}  // namespace

std::vector<std::string> install_command(const InstalledPackage& installed, const fs::path& file, Privilege privilege) {
  std::vector<std::string> command;
  const bool administrator = privilege == Privilege::administrator;
  if (installed.root == installed.root.root_path()) {
    if (!administrator) command.push_back("pkexec");
    command.insert(command.end(), {"/usr/bin/apt-get", "install", "--yes", "--no-install-recommends", file.string()});
    return command;
  }
  // A root of its own keeps its own log, and may be its user's.
  command.insert(command.end(), {"dpkg", "--root=" + installed.root.string(),
                                 "--log=" + (installed.root / "var/log/dpkg.log").string()});
  if (!administrator) command.push_back("--force-not-root");
  command.insert(command.end(), {"--install", file.string()});
  return command;
}

bool is_debian_package(std::string_view package) { return package.starts_with("!<arch>\ndebian-binary "); }

std::string debian_version(std::string_view version) {
  std::string out(version);
  for (char& c : out)
    if (c == '-') c = '~';
  return out;
}

Status install_package(std::string_view verified_package, const InstalledPackage& installed,
                       std::string_view announced_version) {
  auto folder = ScratchFolder::create("orvik-update");
  if (!folder) return fail("cannot write the update package: " + folder.error());
  const fs::path file = folder->path() / (installed.name + "_" + debian_version(announced_version) + ".deb");
  if (Status written = write_private_file(file, verified_package); !written) return written;
  if (Status checked = check_control(file, installed, announced_version); !checked) return checked;
  std::vector<std::string> command =
      install_command(installed, file, ::geteuid() == 0 ? Privilege::administrator : Privilege::user);
  const std::string manager = fs::path(command[command.front() == "pkexec" ? 1 : 0]).filename().string();
  auto ran = run(std::move(command));
  if (!ran) return fail("cannot start " + manager + ": " + ran.error());
  if (!ran->exit.succeeded())
    return fail(manager + " could not install the update (exit status " +
                std::to_string(ran->exit.signal ? 128 + ran->exit.signal : ran->exit.code) +
                "): " + own_words(ran->text));
  return done();
}

Status start_when_ended(const fs::path& program) {
  auto lifeline = Pipe::make();
  if (!lifeline) return fail("cannot start the new version: " + lifeline.error());
  ChildProcess::Spec spec;
  // The system's shell waits for the end of this process's side of the pipe
  // (it closes only when this process has gone), then becomes the program.
  spec.program = "/bin/sh";
  spec.arguments = {"sh", "-c", "read _ <&3; exec 3<&- \"$0\" </dev/null", program.string()};
  spec.environment = ChildEnvironment::current().entries();
  spec.descriptors = {{0}, {3, lifeline->read_end()}};
  spec.group = ChildProcess::Group::own_session;
  auto started = ChildProcess::start(spec);
  if (!started) return fail("cannot start the new version: " + started.error());
  started->release();
  // This process's end of the pipe stays open (close-on-exec, so no program
  // started meanwhile holds it) until this process ends.
  (void)lifeline->take_write();
  return done();
}

}  // namespace orvik
