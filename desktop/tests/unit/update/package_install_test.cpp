// The installer step for real: what installed a program, the new version
// started once the process that asked for it has ended, given nothing of
// that process but its environment and standard streams.
#include "update/package_install.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "core/sha256.h"
#include "support/program_run.h"
#include "support/settings_env.h"
#include "support/temp_dir.h"
#include "support/test_data.h"

namespace orvik {
namespace {

namespace fs = std::filesystem;

// `prepare` runs in a child process of the test, which then asks for
// `program` to start once it has ended, and ends.
void start_after_a_child(const fs::path& program, const std::function<void()>& prepare) {
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    prepare();
    ::_exit(start_when_ended(program).ok() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Waits (bounded) until the started program has written `file`.
std::string written(const fs::path& file) {
  for (int i = 0; i < 400 && !fs::exists(file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return test::read_text(file);
}

fs::path program(const fs::path& folder, const std::string& body) {
  fs::path path = folder / "program";
  std::ofstream(path) << "#!/bin/sh\n" << body;
  fs::permissions(path, fs::perms::owner_all);
  return path;
}

// The console's own connections (the websocket library opens them without
// close-on-exec) must not live on in the new version.
TEST(StartWhenEnded, TheNewVersionInheritsNoDescriptorButItsStreams) {
  test::TempDir dir("orvik-start-when-ended");
  const fs::path listing = dir.path() / "fds";
  constexpr int kLeaked = 57;
  start_after_a_child(program(dir.path(), "ls /proc/$$/fd > '" + listing.string() + ".part' && mv '" +
                                              listing.string() + ".part' '" + listing.string() + "'\n"),
                      [] {
                        int pipe_fds[2];
                        if (::pipe(pipe_fds) != 0 || ::dup2(pipe_fds[1], kLeaked) != kLeaked)
                          ::_exit(1);  // inheritable, as such a connection is
                      });
  std::string fds = written(listing);
  ASSERT_FALSE(fds.empty());
  // Its standard streams, and the descriptor ls reads the folder with.
  EXPECT_EQ(fds.find("\n" + std::to_string(kLeaked) + "\n"), std::string::npos) << "the new version's descriptors:\n"
                                                                                << fds;
  EXPECT_EQ(fds.find("\n4\n"), std::string::npos) << fds;
}

// What the asking thread blocks or ignores (a library's SIGPIPE, a stop
// signal held for a signal loop) is not the new version's: it must end on
// its own system's stop signals.
TEST(StartWhenEnded, TheNewVersionStartsWithDefaultSignalsAndAnEmptyMask) {
  test::TempDir dir("orvik-start-when-ended");
  const fs::path status = dir.path() / "status";
  // exec: a shell blocks every signal around each fork, so it reads its own state.
  start_after_a_child(
      program(dir.path(), "exec grep -E '^Sig(Blk|Ign):' /proc/self/status > '" + status.string() + "'\n"), [] {
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
        ::signal(SIGPIPE, SIG_IGN);
        ::signal(SIGHUP, SIG_IGN);
      });
  // Two lines of 25 bytes each.
  std::string text = written(status);
  for (int i = 0; i < 400 && text.size() < 50; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    text = test::read_text(status);
  }
  ASSERT_EQ(text.size(), 50u) << text;
  // Left out: the C library's own signals between 31 and SIGRTMIN, which it
  // keeps ignored in every child it starts.
  std::uint64_t own = 0;
  for (int number = 32; number < SIGRTMIN; ++number) own |= 1ull << (number - 1);
  EXPECT_EQ(text.substr(0, 8), "SigBlk:\t");
  EXPECT_EQ(std::stoull(text.substr(8, 16), nullptr, 16) & ~own, 0u) << text;
  EXPECT_EQ(text.substr(25, 8), "SigIgn:\t");
  EXPECT_EQ(std::stoull(text.substr(33, 16), nullptr, 16) & ~own, 0u) << text;
}

TEST(InstalledPackage, IsTheNearestRootWhoseDatabaseListsTheProgram) {
  test::TempDir dir("orvik-installed-package");
  const fs::path outer = dir.path() / "outer";
  const fs::path inner = outer / "srv/inner";
  auto lists = [](const fs::path& root, const std::string& name, const std::string& text) {
    fs::create_directories(root / "var/lib/dpkg/info");
    std::ofstream(root / "var/lib/dpkg/info" / (name + ".list")) << text;
  };
  lists(outer, "orvik-desktop", "/.\n/srv\n/srv/inner/usr/lib/orvik/orvik-desktop\n/srv/lone/orvik-desktop\n");
  lists(inner, "orvik-desktop", "/.\n/usr\n/usr/lib/orvik\n/usr/lib/orvik/orvik-desktop\n");
  lists(inner, "orvik-other", "/usr/lib/orvik/other\n");
  struct Case {
    fs::path program;
    std::string package;
    std::optional<fs::path> root;
  };
  const Case cases[] = {
      {inner / "usr/lib/orvik/orvik-desktop", "orvik-desktop", inner},
      {outer / "srv/lone/orvik-desktop", "orvik-desktop", outer},
      {inner / "usr/lib/orvik/orvik-desktop", "orvik-other", std::nullopt},
      {inner / "usr/lib/orvik/elsewhere", "orvik-desktop", std::nullopt},
      {"usr/lib/orvik/orvik-desktop", "orvik-desktop", std::nullopt},
  };
  for (const Case& c : cases) {
    auto found = installed_package(c.program, c.package);
    ASSERT_EQ(found.has_value(), c.root.has_value()) << c.program << " " << c.package;
    if (!found) continue;
    EXPECT_EQ(found->root, *c.root) << c.program;
    EXPECT_EQ(found->program, c.program);
    EXPECT_EQ(found->name, c.package);
  }
}

TEST(PackageInstall, KnowsADebianPackageAndItsVersion) {
  EXPECT_TRUE(
      is_debian_package(std::string("!<arch>\ndebian-binary   1342"
                                    "0000000  0     0     100644  4         `\n2.0\n")));
  EXPECT_FALSE(is_debian_package("#!/bin/sh\n"));
  EXPECT_FALSE(is_debian_package("!<arch>\nother.o/ "));
  EXPECT_EQ(debian_version("0.7.0"), "0.7.0");
  EXPECT_EQ(debian_version("0.7.0-rc.1+build.5"), "0.7.0~rc.1+build.5");
}

TEST(PackageInstall, TheSystemsPackagesGoThroughAptAndARootOfItsOwnThroughDpkg) {
  const std::string digest(64, 'a');
  struct Case {
    fs::path root;
    Privilege privilege;
    std::vector<std::string> command;
  };
  const std::vector<std::string> ours = {"/usr/lib/orvik/install-update", digest};
  std::vector<std::string> through_polkit = ours;
  through_polkit.insert(through_polkit.begin(), "/usr/bin/pkexec");
  const Case cases[] = {
      {"/", Privilege::administrator, ours},
      {"/", Privilege::user, through_polkit},
      {"/srv/root",
       Privilege::administrator,
       {"/usr/bin/dpkg", "--root=/srv/root", "--log=/srv/root/var/log/dpkg.log", "--install", "/proc/self/fd/3"}},
      {"/srv/root",
       Privilege::user,
       {"/usr/bin/dpkg", "--root=/srv/root", "--log=/srv/root/var/log/dpkg.log", "--force-not-root", "--install",
        "/proc/self/fd/3"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(install_command({"orvik-desktop", c.root, c.root / "usr/lib/orvik/orvik-desktop"}, digest, c.privilege),
              c.command)
        << c.root;
}

// The installer of the system's updates as root runs it, with a stand-in
// apt-get bound over /usr/bin/apt-get in a mount namespace of the test's own
// (a user namespace too when the test is not root) that reports what it was
// handed: a copy of its standard input only root may change, and only when
// that has the digest it was given.
TEST(InstallUpdate, HandsAptARootOnlyCopyOfThePackageOnlyWhenItHasTheVerifiedDigest) {
  test::TempDir dir("orvik-install-update");
  const std::string package = "!<arch>\ndebian-binary   the package\n";
  const fs::path input = dir.path() / "package";
  test::write_text(input, package);
  const fs::path report = dir.path() / "report";
  auto stand_in = [&](int code) {
    fs::path apt = dir.path() / ("apt-get-" + std::to_string(code));
    test::write_text(apt,
                     "#!/bin/sh\nfile=$4\n{ echo \"args: $*\"\n"
                     "  echo \"file: $(stat -c '%u %a' \"$file\")\"\n"
                     "  echo \"folder: $(stat -c '%u %a' \"${file%/*}\")\"\n"
                     "  echo \"digest: $(sha256sum < \"$file\")\"\n"
                     "  env | sort | sed 's/^/env: /'\n} > '" +
                         report.string() + "'\necho \"${file%/*}\" > '" + report.string() + ".folder'\nexit " +
                         std::to_string(code) + "\n");
    fs::permissions(apt, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read | fs::perms::group_exec |
                             fs::perms::others_exec);
    return apt;
  };
  const std::string digest = sha256_hex(package);
  struct Case {
    std::string what;
    std::string digest;
    int apt_code;
    int code;
    std::string said;  // in its output
  };
  const Case cases[] = {
      {"the verified package", digest, 0, 0, ""},
      {"apt-get refuses it", digest, 100, 100, ""},
      {"another package's digest", sha256_hex("another package"), 0, 3, "交给安装的软件包不是校验过签名的那个"},
      {"no digest", "", 0, 2, "用法"},
      {"a path for a digest", "../../../../../../../etc/" + std::string(40, 'a'), 0, 2, "用法"},
  };
  const std::string script = "mount --bind \"$1\" /usr/bin/apt-get && exec \"$2\" \"$3\" < \"$4\"";
  for (const Case& c : cases) {
    fs::remove(report);
    fs::remove(report.string() + ".folder");
    std::vector<std::string> command = {"unshare", "--mount"};
    if (::geteuid() != 0) command.push_back("--map-root-user");
    command.insert(command.end(),
                   {"sh", "-c", script, "sh", stand_in(c.apt_code).string(),
                    (test::source_dir() / "desktop/data/install-update").string(), c.digest, input.string()});
    test::ProgramRun ran = test::run_program(command);
    EXPECT_EQ(ran.code, c.code) << c.what << ": " << ran.output;
    EXPECT_NE(ran.output.find(c.said), std::string::npos) << c.what << ": " << ran.output;
    if (c.code != c.apt_code) {
      EXPECT_FALSE(fs::exists(report)) << c.what;
      continue;
    }
    std::string named = test::read_text(report.string() + ".folder");
    const fs::path folder = named.substr(0, named.find('\n'));
    EXPECT_TRUE(folder.string().starts_with("/tmp/orvik-update.")) << folder;
    EXPECT_EQ(test::read_text(report), "args: install --yes --no-install-recommends " +
                                           (folder / "update.deb").string() +
                                           "\nfile: 0 600\nfolder: 0 700\ndigest: " + digest +
                                           "  -\n"
                                           "env: DEBIAN_FRONTEND=noninteractive\nenv: LANG=C.UTF-8\n"
                                           "env: PATH=/usr/sbin:/usr/bin:/sbin:/bin\nenv: PWD=/\n")
        << c.what;
    // Nothing of it is left behind, whatever apt did.
    EXPECT_FALSE(fs::exists(folder)) << c.what;
  }
}

}  // namespace
}  // namespace orvik
