// How scripts/start.sh --interview starts the service beside the console
// (scripts/interview-service.bash, run by bash as start.sh runs it): it says
// where the service listens only once it does; a service that ends first
// has said why in its own one line, and the script says that it did not
// start, once, and fails.
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <regex>

#include "core/child_process.h"
#include "core/line_reader.h"
#include "core/pipe.h"
#include "core/private_files.h"
#include "support/service_process.h"
#include "support/temp_dir.h"
#include "support/test_data.h"

namespace orvik::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A socket on [::1] that holds its port, listening.
class HeldPort {
 public:
  HeldPort() : fd_(::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    // The zeroed address asks for port 0, so the kernel picks a free port at bind, and getsockname
    // reads back which one. The socket stays open until the destructor, so the port is taken for
    // as long as the object lives.
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    socklen_t size = sizeof address;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(fd_, 4) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      throw std::runtime_error("cannot hold a port on [::1]");
    port_ = ntohs(address.sin6_port);
  }
  ~HeldPort() { ::close(fd_); }
  std::uint16_t port() const { return port_; }

 private:
  int fd_;
  std::uint16_t port_ = 0;
};

// Nothing is sent: a connect that succeeds already shows a listening socket, whether or not the
// service has accepted the connection yet.
bool answers_on_loopback6(std::uint16_t port) {
  int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  address.sin6_addr = in6addr_loopback;
  address.sin6_port = htons(port);
  bool connected = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  if (fd >= 0) ::close(fd);
  return connected;
}

// The function as start.sh calls it, under `set -euo pipefail`; then the
// service's process id on a line of its own, and a wait for it.
struct StartRun {
  // Members are destroyed in reverse order: the reader before the pipe it reads, and the process
  // before the folder that holds its state and its stderr.
  TempDir folder{"orvik-start-script"};
  std::optional<ChildProcess> process;
  Pipe out = Pipe::make().value();
  std::optional<LineReader> lines;

  StartRun(const fs::path& key_file, const std::string& port) {
    // With bash -c the word after the script becomes $0, so $1 is the file to source and $2 to $4
    // are the program, the key file and the port. The call stands left of ||, where bash ignores
    // set -e, so the function's own status decides: on failure the shell exits with 1 before it
    // prints a process id.
    const std::string script =
        "set -euo pipefail; source \"$1\"; start_interview_service \"$2\" \"$3\" \"$4\" || exit 1; "
        "echo \"$interview_service\"; wait \"$interview_service\"";
    ChildProcess::Spec spec;
    spec.program = "/bin/bash";
    spec.arguments = {"bash",
                      "-c",
                      script,
                      "start-script",
                      (source_dir() / "scripts/interview-service.bash").string(),
                      service_program(),
                      key_file.string(),
                      port};
    // HOME and the state folder both lie in the temporary folder, so a run keeps out of the user's
    // own.
    spec.environment = {"PATH=/usr/bin:/bin", "XDG_STATE_HOME=" + (folder.path() / "state").string(),
                        "HOME=" + folder.path().string()};
    int errors = ::open((folder.path() / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    spec.descriptors = {{0}, {1, out.write_end()}, {2, errors}};
    auto started = ChildProcess::start(spec);
    ::close(errors);
    // While this side held the write end, the reader could not see the end of output, and a script
    // that prints nothing would cost the full wait in line().
    out.close_write();
    if (!started) throw std::runtime_error(started.error());
    process.emplace(std::move(started).value());
    lines.emplace(out.read_end());
  }

  std::optional<std::string> line() { return lines->next(std::chrono::steady_clock::now() + 60s); }
  std::string errors() const { return read_whole_file(folder.path() / "stderr", 1 << 20).value_or(""); }
};

// chmod sets the mode whatever the umask or the mode the file was created with: 0600 for a key the
// service accepts, 0644 for one it refuses.
fs::path key_file(const fs::path& folder, const char* name, mode_t mode) {
  fs::path path = folder / name;
  EXPECT_TRUE(replace_file_contents(path, std::string(kServiceKey) + "\n").ok());
  EXPECT_EQ(::chmod(path.c_str(), mode), 0);
  return path;
}

TEST(StartScript, SaysWhereTheServiceListensOnceItDoes) {
  TempDir keys("orvik-start-keys");
  StartRun run(key_file(keys.path(), "key", 0600), "0");
  std::optional<std::string> said = run.line();
  ASSERT_TRUE(said) << run.errors();
  std::smatch port;
  ASSERT_TRUE(std::regex_match(
      *said, port,
      std::regex(R"(start: interview service on http://\[::1\]:(\d+), the console's API base for this run\.)")))
      << *said;
  ASSERT_TRUE(run.line()) << "its process id";
  // The match holds iterators into *said, so that string must stay alive and unchanged until here.
  EXPECT_TRUE(answers_on_loopback6(static_cast<std::uint16_t>(std::stoi(port[1]))));
}

TEST(StartScript, AServiceThatEndsFirstIsSaidNotToHaveStartedWithItsOwnReasonOnce) {
  TempDir keys("orvik-start-keys");
  HeldPort taken;
  const std::string held = std::to_string(taken.port());
  struct Case {
    fs::path key;
    std::string port;
    std::string service_line;
    // The service's own exit status, which the script quotes in its message; the script itself
    // ends with 1.
    int status;
  };
  const fs::path shared = key_file(keys.path(), "shared", 0644);
  const std::vector<Case> cases = {
      {key_file(keys.path(), "key", 0600), held,
       "orvik-interview-service: cannot listen on [::1]:" + held + ": Address already in use\n", 3},
      {shared, "0",
       "orvik-interview-service: the key file " + shared.string() +
           " is open to other users; make it yours alone: chmod 600 " + shared.string() +
           " (see orvik-interview-service --help)\n",
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.service_line);
    StartRun run(c.key, c.port);
    EXPECT_EQ(run.line(), std::nullopt) << "nothing on standard output";
    auto exit = run.process->wait_until(std::chrono::steady_clock::now() + 60s);
    ASSERT_TRUE(exit);
    EXPECT_EQ(exit->code, 1);
    // The wait above comes first, so the file is complete here. Comparing all of it, not searching
    // in it, shows that each line appears once and nothing else does.
    EXPECT_EQ(run.errors(), c.service_line + "start: the interview service did not start (exit " +
                                std::to_string(c.status) +
                                "; the line above says why), so the console is not started either.\n");
  }
}

}  // namespace
}  // namespace orvik::test
