// The one child-process type: what a child starts with (only the
// descriptors named, default signals and an empty mask whatever this
// process has, the environment and folder given, its place among the
// groups), how it is stopped and waited for, and that no handle leaves a
// zombie or signals what it no longer owns.
#include "core/child_process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <thread>

#include "core/env.h"
#include "support/agent_processes.h"
#include "support/temp_dir.h"
#include "support/text_files.h"

namespace orvik::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

ChildProcess start(std::vector<std::string> arguments, ChildProcess::Group group = ChildProcess::Group::own) {
  ChildProcess::Spec spec;
  spec.program = arguments.front();
  spec.arguments = std::move(arguments);
  spec.environment = {"PATH=/usr/bin:/bin"};
  spec.group = group;
  auto started = ChildProcess::start(spec);
  if (!started) throw std::runtime_error("cannot start " + spec.program.string() + ": " + started.error());
  return std::move(started).value();
}

std::string proc_text(pid_t pid, const std::string& name) {
  return read_text("/proc/" + std::to_string(pid) + "/" + name);
}

// A signal set of /proc/<pid>/status: those of 1 to 31 and SIGRTMIN on,
// leaving out the C library's own two in between, which it keeps ignored
// in every child it starts.
std::uint64_t signals_in(pid_t pid, const std::string& field) {
  std::string text = proc_text(pid, "status");
  auto at = text.find("\n" + field + ":");
  if (at == std::string::npos) return ~0ull;
  std::uint64_t set = std::stoull(text.substr(at + field.size() + 2), nullptr, 16);
  for (int number = 32; number < SIGRTMIN; ++number) set &= ~(1ull << (number - 1));
  return set;
}

std::string link_of(const fs::path& path) { return fs::read_symlink(path).string(); }

// Waits (bounded) until `done` holds; a slow machine only makes it slower.
template <class Done>
bool eventually(Done done) {
  auto deadline = Clock::now() + 10s;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// This thread's signal mask and SIGINT's disposition, as a careless start
// would hand them over, put back when it goes.
class CarelessSignals {
 public:
  CarelessSignals() {
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    sigaddset(&blocked, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &blocked, &mask_);
    disposition_ = ::signal(SIGINT, SIG_IGN);
  }
  ~CarelessSignals() {
    ::signal(SIGINT, disposition_);
    pthread_sigmask(SIG_SETMASK, &mask_, nullptr);
  }

 private:
  sigset_t mask_;
  sighandler_t disposition_;
};

TEST(ChildProcess, StartsWithOnlyWhatItIsGiven) {
  TempDir dir("child-start");
  // Descriptors a careless start would hand over, and two to hand over
  // crosswise (each child number the other one's descriptor here).
  int leaked = ::open("/dev/null", O_RDONLY);
  int pipes[2][2];
  ASSERT_EQ(::pipe(pipes[0]), 0);
  ASSERT_EQ(::pipe(pipes[1]), 0);
  ASSERT_EQ(::dup2(pipes[0][0], 40), 40);
  ASSERT_EQ(::dup2(pipes[1][0], 41), 41);
  CarelessSignals careless;

  ChildProcess::Spec spec;
  spec.program = "/bin/sleep";
  spec.arguments = {"sleep", "30"};
  spec.environment = {"ORVIK_MARK=1", "PATH=/bin"};
  spec.descriptors = {{0}, {40, 41}, {41, 40}};
  spec.folder = dir.path();
  auto started = ChildProcess::start(spec);
  ASSERT_TRUE(started.ok()) << started.error();
  ChildProcess child = std::move(started).value();
  pid_t pid = child.pid();
  // The new name shows before exec has laid out the environment.
  ASSERT_TRUE(eventually([&] { return proc_text(pid, "comm") == "sleep\n" && !proc_text(pid, "environ").empty(); }));

  // The loader opens each library for a moment after exec: what is open
  // counts once the program sleeps (nanosleep or clock_nanosleep), and a
  // handed-over descriptor would still be there.
  ASSERT_TRUE(eventually([&] {
    const std::string call = proc_text(pid, "syscall");
    return call.starts_with("35 ") || call.starts_with("230 ");
  }));
  const std::set<int> given{0, 1, 2, 40, 41};
  EXPECT_EQ(descriptors_of(pid), given);
  EXPECT_EQ(link_of("/proc/" + std::to_string(pid) + "/fd/0"), "/dev/null");
  EXPECT_EQ(link_of("/proc/" + std::to_string(pid) + "/fd/40"), link_of("/proc/self/fd/41"));
  EXPECT_EQ(link_of("/proc/" + std::to_string(pid) + "/fd/41"), link_of("/proc/self/fd/40"));
  EXPECT_EQ(link_of("/proc/" + std::to_string(pid) + "/fd/1"), link_of("/proc/self/fd/1"));
  EXPECT_EQ(proc_text(pid, "environ"), std::string("ORVIK_MARK=1\0PATH=/bin\0", 23));
  EXPECT_EQ(link_of("/proc/" + std::to_string(pid) + "/cwd"), fs::canonical(dir.path()).string());
  EXPECT_EQ(signals_in(pid, "SigBlk"), 0u);
  EXPECT_EQ(signals_in(pid, "SigIgn"), 0u);
  EXPECT_EQ(::getpgid(pid), pid) << "not the leader of a group of its own";

  ChildProcess::Exit exit = child.stop(1000ms);
  EXPECT_EQ(exit.signal, SIGTERM);
  EXPECT_EQ(child.pid(), -1);
  EXPECT_FALSE(is_child(pid)) << "left as a zombie";
  for (int fd : {leaked, pipes[0][0], pipes[0][1], pipes[1][0], pipes[1][1], 40, 41}) ::close(fd);
}

TEST(ChildProcess, TakesItsPlaceAmongTheGroups) {
  ChildProcess own = start({"/bin/sleep", "30"}, ChildProcess::Group::own);
  ChildProcess inherited = start({"/bin/sleep", "30"}, ChildProcess::Group::inherited);
  ChildProcess session = start({"/bin/sleep", "30"}, ChildProcess::Group::own_session);
  EXPECT_EQ(::getpgid(own.pid()), own.pid());
  EXPECT_EQ(::getsid(own.pid()), ::getsid(0));
  EXPECT_EQ(::getpgid(inherited.pid()), ::getpgrp());
  EXPECT_EQ(::getsid(session.pid()), session.pid());
  EXPECT_EQ(::getpgid(session.pid()), session.pid());
  // A stop of a child in this process's group ends the child alone.
  EXPECT_EQ(inherited.stop(1000ms).signal, SIGTERM);
  EXPECT_EQ(own.stop(1000ms).signal, SIGTERM);
  EXPECT_EQ(session.stop(1000ms).signal, SIGTERM);
}

TEST(ChildProcess, StopEndsTheWholeGroupAndReapsTheLeader) {
  struct Case {
    const char* name;
    const char* script;
    ChildProcess::Exit exit;
  } cases[] = {
      {"both end on SIGTERM", "trap 'exit 3' TERM\nsleep 30 &\nwait\n", {3, 0}},
      {"SIGTERM ignored: killed after the grace", "trap '' TERM\nsleep 30 &\nwait\n", {0, SIGKILL}},
      {"leader gone by itself, its child still in the group", "sleep 30 &\nexit 0\n", {0, 0}},
  };
  for (const Case& c : cases) {
    ChildProcess leader = start({"/bin/sh", "-c", c.script});
    pid_t pid = leader.pid();
    ASSERT_TRUE(eventually([&] { return processes_in_group(pid).size() == 2; })) << c.name;
    ChildProcess::Exit exit = leader.stop(300ms);
    EXPECT_EQ(exit.code, c.exit.code) << c.name;
    EXPECT_EQ(exit.signal, c.exit.signal) << c.name;
    EXPECT_FALSE(is_child(pid)) << c.name << ": the leader is left as a zombie";
    EXPECT_TRUE(eventually([&] { return processes_in_group(pid).empty(); })) << c.name;
  }
}

TEST(ChildProcess, WaitsUpToADeadlineAndReapsOnce) {
  ChildProcess running = start({"/bin/sleep", "30"});
  EXPECT_EQ(running.wait_until(Clock::now() + 50ms), std::nullopt);
  EXPECT_EQ(running.reap_if_ended(), std::nullopt);
  EXPECT_FALSE(running.ended());
  running.signal(SIGTERM);
  auto killed = running.wait_until(Clock::now() + 20s);
  ASSERT_TRUE(killed.has_value());
  EXPECT_EQ(killed->signal, SIGTERM);
  EXPECT_EQ(running.pid(), -1);
  // Later asks get the same end; nothing is signalled any more.
  running.signal(SIGKILL);
  EXPECT_EQ(running.wait().signal, SIGTERM);

  ChildProcess exiting = start({"/bin/sh", "-c", "exit 7"});
  EXPECT_TRUE(exiting.wait_ended(Clock::now() + 20s));
  EXPECT_TRUE(exiting.ended());
  EXPECT_NE(exiting.pid(), -1) << "reaped by a wait that only looked";
  ChildProcess::Exit exit = exiting.wait();
  EXPECT_EQ(exit.code, 7);
  EXPECT_EQ(exit.signal, 0);
  EXPECT_FALSE(exit.succeeded());
}

TEST(ChildProcess, AKillFromAnotherThreadEndsAWaitOnce) {
  for (int round = 0; round < 20; ++round) {
    ChildProcess child = start({"/bin/sleep", "30"}, ChildProcess::Group::inherited);
    pid_t pid = child.pid();
    std::thread waiter([&] { EXPECT_EQ(child.wait().signal, SIGKILL); });
    child.signal(SIGKILL);
    waiter.join();
    child.signal(SIGKILL);  // reaped: no longer this handle's to signal
    EXPECT_FALSE(is_child(pid));
  }
}

TEST(ChildProcess, ADroppedHandleLeavesNothingAndAReleasedOneLeavesItRunning) {
  pid_t dropped;
  {
    ChildProcess leader = start({"/bin/sh", "-c", "sleep 30 & wait"});
    dropped = leader.pid();
    ASSERT_TRUE(eventually([&] { return processes_in_group(dropped).size() == 2; }));
  }
  EXPECT_FALSE(is_child(dropped));
  EXPECT_TRUE(eventually([&] { return processes_in_group(dropped).empty(); }));

  pid_t released;
  {
    ChildProcess child = start({"/bin/sleep", "30"});
    released = child.pid();
    child.release();
    EXPECT_EQ(child.pid(), -1);
  }
  auto info = process_info(released);
  ASSERT_TRUE(info.has_value());
  EXPECT_NE(info->state, 'Z');
  ::kill(released, SIGKILL);
  EXPECT_EQ(::waitpid(released, nullptr, 0), released);
}

TEST(ChildProcess, AFailedStartGivesTheSystemsTextAndLeavesNothing) {
  TempDir dir("child-fail");
  fs::path plain = dir.path() / "plain";
  write_text(plain, "#!/bin/sh\n");
  fs::permissions(plain, fs::perms::owner_read | fs::perms::owner_write);
  auto spec = [](fs::path program, auto change) {
    ChildProcess::Spec spec;
    spec.program = std::move(program);
    change(spec);
    return spec;
  };
  auto as_is = [](ChildProcess::Spec&) {};
  struct Case {
    const char* name;
    ChildProcess::Spec spec;
    const char* error;
  } cases[] = {
      {"no such program", spec(dir.path() / "missing", as_is), "No such file or directory"},
      {"not on the path", spec("orvik-no-such-program", [](auto& s) { s.lookup = ChildProcess::Lookup::path; }),
       "No such file or directory"},
      {"not executable", spec(plain, as_is), "Permission denied"},
      {"folder missing", spec("/bin/true", [&](auto& s) { s.folder = dir.path() / "gone"; }),
       "No such file or directory"},
      {"descriptor not open",
       spec("/bin/true",
            [](auto& s) {
              s.descriptors = {{3, 987}};
            }),
       "Bad file descriptor"},
  };
  for (const Case& c : cases) {
    auto started = ChildProcess::start(c.spec);
    ASSERT_FALSE(started.ok()) << c.name;
    EXPECT_EQ(started.error(), c.error) << c.name;
  }
  EXPECT_TRUE(children_of(::getpid()).empty());
}

TEST(ChildEnvironment, SetReplacesAndUnsetRemovesEveryEntryOfTheName) {
  ChildEnvironment environment({"A=1", "AB=2", "A=3", "B=4", "A"});
  environment.set("A", "5").unset("B").set("C", "");
  EXPECT_EQ(environment.entries(), (std::vector<std::string>{"AB=2", "A", "A=5", "C="}));
}

}  // namespace
}  // namespace orvik::test
