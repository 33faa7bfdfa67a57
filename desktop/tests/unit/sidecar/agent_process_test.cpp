// The agent's process: what it is started with (its own group, its folder,
// the environment given, no descriptor but 0-2 and its lifeline), the
// lifeline that ends with the handle, and the stop of its whole group,
// whatever the leader does with SIGTERM.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include "sidecar/agent_process.h"
#include "support/agent_processes.h"
#include "support/temp_dir.h"
#include "unit/sidecar/sidecar_fixture.h"

namespace orvik::test {
namespace {

std::string comm_of(pid_t pid) {
  std::string comm = read_text("/proc/" + std::to_string(pid) + "/comm");
  if (!comm.empty() && comm.back() == '\n') comm.pop_back();
  return comm;
}

std::multiset<std::string> environment_of(pid_t pid) {
  std::string text = read_text("/proc/" + std::to_string(pid) + "/environ");
  std::multiset<std::string> entries;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\0', start);
    entries.insert(text.substr(start, end - start));
    start = end + 1;
  }
  return entries;
}

TEST(AgentProcess, StartsALeaderWithItsFolderItsEnvironmentItsLifelineAndNoOtherDescriptor) {
  TempDir dir("agent-launch");
  fs::path program = write_program(dir.path() / "bin" / "yaskel_server", "#!/bin/sh\nexec /bin/sleep 30\n");
  // Descriptors of this process that a careless start would hand over.
  int leaked_file = ::open("/dev/null", O_RDONLY);
  int leaked_pipe[2];
  ASSERT_EQ(::pipe(leaked_pipe), 0);

  auto launched =
      AgentProcess::launch(program, dir.path(), {"ORVIK_MARK=1", "YASKEL_LIFELINE_FD=9", "YASKEL_PORT=8860"});
  ::close(leaked_file);
  ::close(leaked_pipe[0]);
  ::close(leaked_pipe[1]);
  ASSERT_TRUE(launched.ok()) << launched.error();
  AgentProcess process = std::move(launched).value();
  pid_t pid = process.pid();
  // The new name shows before exec has laid out the environment.
  ASSERT_TRUE(eventually([&] { return comm_of(pid) == "sleep" && !environment_of(pid).empty(); }));

  EXPECT_EQ(::getpgid(pid), pid);
  EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(pid) + "/cwd"), dir.path());
  std::multiset<std::string> environment = environment_of(pid);
  std::erase_if(environment,
                [](const std::string& entry) { return entry.starts_with("PWD="); });  // the stand-in's shell
  EXPECT_EQ(environment, (std::multiset<std::string>{"ORVIK_MARK=1", "YASKEL_PORT=8860", "YASKEL_LIFELINE_FD=3"}));
  // The loader opens each library for a moment after exec: what is open counts once the
  // program sleeps (nanosleep or clock_nanosleep), and a handed-over descriptor would still be there.
  ASSERT_TRUE(eventually([&] {
    const std::string call = read_text("/proc/" + std::to_string(pid) + "/syscall");
    return call.starts_with("35 ") || call.starts_with("230 ");
  }));
  EXPECT_EQ(descriptors_of(pid), (std::set<int>{0, 1, 2, 3}));
  EXPECT_TRUE(fs::read_symlink("/proc/" + std::to_string(pid) + "/fd/3").string().starts_with("pipe:"));

  process.stop_group(1000ms);
  EXPECT_EQ(process.pid(), -1);
  EXPECT_FALSE(is_child(pid)) << "left as a zombie";
}

TEST(AgentProcess, TheLifelineEndsWithItsHandleAndNoOtherAgentHoldsIt) {
  TempDir dir("agent-lifeline");
  // Reads its lifeline until it ends, then ends too.
  fs::path program = write_program(dir.path() / "agent.sh", "#!/bin/sh\nexec cat <&3\n");
  auto first = AgentProcess::launch(program, dir.path(), {"PATH=/usr/bin:/bin"});
  auto second = AgentProcess::launch(program, dir.path(), {"PATH=/usr/bin:/bin"});
  ASSERT_TRUE(first.ok() && second.ok());
  pid_t dropped = first->pid();
  pid_t kept = second->pid();
  ASSERT_TRUE(eventually([&] { return comm_of(dropped) == "cat" && comm_of(kept) == "cat"; }))
      << "an agent could not read its lifeline";

  { AgentProcess gone = std::move(first).value(); }
  EXPECT_TRUE(eventually([&] { return process_info(dropped)->state == 'Z'; })) << "the lifeline outlived its handle";
  EXPECT_EQ(::waitpid(dropped, nullptr, 0), dropped);
  auto other = process_info(kept);
  ASSERT_TRUE(other.has_value());
  EXPECT_NE(other->state, 'Z') << "the second agent's lifeline ended with the first";
  second->stop_group(1000ms);
  EXPECT_FALSE(is_child(kept));
}

TEST(AgentProcess, AFailedStartGivesTheSystemsTextAndLeavesNothing) {
  TempDir dir("agent-launch");
  struct Case {
    const char* name;
    fs::path program;
    fs::path folder;
    const char* error;
  } cases[] = {
      {"not executable",
       write_program(dir.path() / "plain", "#!/bin/sh\n", fs::perms::owner_read | fs::perms::owner_write), dir.path(),
       "Permission denied"},
      {"not a program",
       write_program(dir.path() / "garbage",
                     "\x7f"
                     "ELF garbage"),
       dir.path(), "Exec format error"},
      {"folder missing", write_program(dir.path() / "fine", "#!/bin/sh\n"), dir.path() / "gone",
       "No such file or directory"},
  };
  for (const Case& c : cases) {
    auto launched = AgentProcess::launch(c.program, c.folder, {});
    ASSERT_FALSE(launched.ok()) << c.name;
    EXPECT_EQ(launched.error(), c.error) << c.name;
  }
  EXPECT_TRUE(children_of(::getpid()).empty());
}

TEST(AgentProcess, StopEndsTheWholeGroupAndReapsTheLeader) {
  TempDir dir("agent-stop");
  struct Case {
    const char* name;
    const char* script;
    bool leader_ends_first;
  } cases[] = {
      {"both end on SIGTERM, the leader reaping its child", "trap 'wait; exit 0' TERM\nsleep 30 &\nwait\n", false},
      {"SIGTERM ignored: killed after the grace", "trap '' TERM\nsleep 30 &\nwait\n", false},
      {"leader gone by itself, its child still in the group", "sleep 30 &\nexit 0\n", true},
  };
  for (const Case& c : cases) {
    fs::path program = write_program(dir.path() / "agent.sh", std::string("#!/bin/sh\n") + c.script);
    auto launched = AgentProcess::launch(program, dir.path(), {"PATH=/usr/bin:/bin"});
    ASSERT_TRUE(launched.ok()) << c.name << ": " << launched.error();
    AgentProcess process = std::move(launched).value();
    pid_t leader = process.pid();
    ASSERT_TRUE(eventually([&] {
      auto members = processes_in_group(leader);
      return c.leader_ends_first ? members.size() == 2 && process_info(leader)->state == 'Z' : members.size() == 2;
    })) << c.name;
    if (!c.leader_ends_first) {
      EXPECT_FALSE(process.reap_if_ended()) << c.name << ": reaped while running";
    }

    process.stop_group(300ms);
    EXPECT_FALSE(is_child(leader)) << c.name << ": the leader is left as a zombie";
    // Members orphaned by the kill are reaped by the system, not by us.
    EXPECT_TRUE(eventually([&] { return processes_in_group(leader).empty(); })) << c.name;
  }
}

}  // namespace
}  // namespace orvik::test
