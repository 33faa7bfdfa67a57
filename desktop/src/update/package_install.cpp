#include "update/package_install.h"

#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/child_process.h"
#include "core/env.h"
#include "core/pipe.h"
#include "core/program_output.h"
#include "core/sealed_file.h"
#include "core/sha256.h"
#include "core/trusted_path.h"

namespace orvik {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kOutputLimit = 64 * 1024;
constexpr int kPackageDescriptor = 3;
const std::string kPackagePath = "/proc/self/fd/" + std::to_string(kPackageDescriptor);

bool into_system(const InstalledPackage& installed) { return installed.root == installed.root.root_path(); }

std::string last_line(const std::string& text) {
  std::string last, line;
  std::istringstream in(text);
  while (std::getline(in, line))
    if (line.find_first_not_of(" \t\r") != std::string::npos) last = line;
  return last;
}

// Where the package goes in the child: its standard input, or kPackageDescriptor.
enum class Handed { as_input, as_descriptor };

// Nothing of this process's environment (its keys, a library or converter
// path of its own, a PATH where someone else's tools come first) reaches
// the package manager or the packages' scripts; its words are read in C.
Result<ProgramOutput> run(std::vector<std::string> arguments, const SealedFile& package, Handed handed) {
  ChildProcess::Spec spec;
  spec.program = arguments.front();
  spec.arguments = std::move(arguments);
  spec.environment = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "LANG=C.UTF-8", "DEBIAN_FRONTEND=noninteractive"};
  if (handed == Handed::as_input)
    spec.descriptors = {{0, package.fd()}};
  else
    spec.descriptors = {{0}, {kPackageDescriptor, package.fd()}};
  spec.folder = "/";
  return run_for_output(std::move(spec), ErrorOutput::with_output, kOutputLimit);
}

// The package's name and version, as its control file gives them.
Status check_control(const SealedFile& package, const InstalledPackage& installed, std::string_view announced_version) {
  auto fields =
      run({"/usr/bin/dpkg-deb", "--field", kPackagePath, "Package", "Version"}, package, Handed::as_descriptor);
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

// The package manager's own account of a failure: its first error (apt and
// dpkg begin theirs with "E: " and "dpkg: ") with the indented lines that
// go on with it (dpkg's reason), else the last line. The package is called
// by its name, not by the descriptor dpkg read it from.
std::string own_words(const std::string& text, const std::string& package_name) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::string words;
  for (std::size_t i = 0; i < lines.size() && words.empty(); ++i) {
    if (!lines[i].starts_with("dpkg: ") && !lines[i].starts_with("E: ")) continue;
    words = lines[i];
    for (std::size_t j = i + 1; j < lines.size() && lines[j].starts_with(" "); ++j)
      words += " " + lines[j].substr(lines[j].find_first_not_of(' '));
  }
  if (words.empty()) words = last_line(text);
  for (std::size_t at = words.find(kPackagePath); at != std::string::npos; at = words.find(kPackagePath, at))
    words.replace(at, kPackagePath.size(), package_name);
  return words;
}

}  // namespace

std::vector<std::string> install_command(const InstalledPackage& installed, std::string_view digest,
                                         Privilege privilege) {
  std::vector<std::string> command;
  const bool administrator = privilege == Privilege::administrator;
  if (into_system(installed)) {
    if (!administrator) command.push_back("/usr/bin/pkexec");
    command.insert(command.end(), {(installed.program.parent_path() / "install-update").string(), std::string(digest)});
    return command;
  }
  // A root of its own keeps its own log, and may be its user's.
  command.insert(command.end(), {"/usr/bin/dpkg", "--root=" + installed.root.string(),
                                 "--log=" + (installed.root / "var/log/dpkg.log").string()});
  if (!administrator) command.push_back("--force-not-root");
  command.insert(command.end(), {"--install", kPackagePath});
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
  // dpkg changes what the root holds as whoever runs this console, and
  // follows the links it finds there.
  auto root = trusted_folder(installed.root);
  if (!root)
    return fail("不更新安装位置 " + installed.root.string() + "：" + root.error() +
                "，请把指挥台装在只有你自己或 root 能改动的位置后再更新");
  InstalledPackage target = installed;
  target.root = *root;

  auto package = SealedFile::make("orvik-update", verified_package);
  if (!package) return fail("无法在内存中保存更新包（" + package.error() + "），请重新检查更新");
  const std::string digest = sha256_hex(verified_package);
  auto held = package->sha256_hex();
  if (!held) return fail("无法读回内存中的更新包（" + held.error() + "），请重新检查更新");
  if (*held != digest) return fail("交给安装的软件包不是校验过签名的那个，已拒绝安装，请重新检查更新");
  if (Status checked = check_control(*package, target, announced_version); !checked) return checked;

  const Privilege privilege = ::geteuid() == 0 ? Privilege::administrator : Privilege::user;
  const bool system = into_system(target);
  std::vector<std::string> command = install_command(target, digest, privilege);
  const std::string started = fs::path(command.front()).filename().string();
  const std::string manager = system ? "apt-get" : "dpkg";
  auto ran = run(std::move(command), *package, system ? Handed::as_input : Handed::as_descriptor);
  if (!ran) return fail("无法启动 " + started + "（" + ran.error() + "），请确认系统装有它后重新检查更新");
  if (!ran->exit.succeeded())
    return fail(manager + " 未能安装更新（退出状态 " +
                std::to_string(ran->exit.signal ? 128 + ran->exit.signal : ran->exit.code) +
                "），请按它给出的原因处理后重新检查更新: " +
                own_words(ran->text, target.name + "_" + debian_version(announced_version) + ".deb"));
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
