// The agent start in process, where its records can be read: which
// candidate it starts and with what, a candidate another user could have
// planted, no candidate that can be started, what a time-out leaves, a
// token per start, a replaced process that is never signalled, starts that
// overlap.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <future>

#include "sidecar/agent_probe.h"
#include "sidecar/sidecar_state.h"
#include "sidecar/start_sidecar.h"
#include "support/agent_ports_lock.h"
#include "support/agent_processes.h"
#include "support/fake_backend.h"
#include "support/temp_dir.h"
#include "unit/sidecar/sidecar_fixture.h"

namespace orvik::test {
namespace {

pid_t recorded_pid(App& app) {
  return sidecar_state(app).child_process.with([](const std::optional<AgentProcess>& p) { return p ? p->pid() : -1; });
}

// Also true for a child that has ended but has not been reaped, which is how the tests notice a
// zombie: processes that are merely dead still count until this process waits for them.
bool is_child(pid_t pid) {
  for (const ProcessInfo& child : children_of(::getpid()))
    if (child.pid == pid) return true;
  return false;
}

// Typed as StartOutcome, like the result of ready_on, so that EXPECT_EQ compares two values of the
// type start_sidecar returns.
const StartOutcome kTimedOut = TimedOut{};
StartOutcome ready_on(std::uint16_t port) { return port; }

// Each test holds the agent's ports, with a home of its own and a folder for
// its stand-in agents.
class SidecarStart : public testing::Test {
 protected:
  // Members go in reverse order, so the ports are released last. A console is local to the test
  // body and is destroyed before all three, which stops its agent while home and folder still
  // exist.
  AgentPortsLock ports;
  TempHome home;
  TempDir dir{"agent-start"};
};

// Three candidates cover the walk: one that is not there is passed over, the silent one is
// started, and the one behind it must stay untouched because the walk ends at the first that
// starts.
TEST_F(SidecarStart, TimeOutKeepsTheStartedProcessAndItsTokenForTheStop) {
  fs::path missing = dir.path() / "a" / "yaskel_server";
  fs::path agent = silent_agent(dir.path() / "b" / "yaskel_server");
  // Leaves "<itself>.ran" if it is ever run, which is checked below.
  fs::path later = write_program(dir.path() / "c" / "yaskel_server", "#!/bin/sh\ntouch \"$0.ran\"\n");
  InProcessConsole console(home, {missing, agent, later}, 1200ms);
  App& app = console.app();
  // A value no start here would produce, so finding it again after the time-out shows the port was
  // not written.
  sidecar_state(app).sidecar_port.set(8869);  // from an earlier start

  EXPECT_EQ(start_sidecar(app), kTimedOut);
  // The time-out says nothing of how far the script got; without this wait the ".seen" file might
  // be incomplete when its four lines are indexed.
  ASSERT_TRUE(settled(agent, recorded_pid(app)));
  std::vector<std::string> seen = seen_by(agent);
  EXPECT_EQ(seen[1], "8860");
  EXPECT_TRUE(is_lower_hex_token(seen[2])) << seen[2];
  // The token the script saw in its environment is the one kept in the state, so requests made
  // later would carry what the agent expects.
  EXPECT_EQ(sidecar_state(app).local_token.get(), seen[2]);
  EXPECT_EQ(seen[3], (dir.path() / "b").string()) << "the agent works in its own folder";
  EXPECT_EQ(sidecar_state(app).sidecar_port.get(), 8869) << "a time-out leaves the port as it was";
  EXPECT_FALSE(fs::exists(later.string() + ".ran")) << "a candidate after the started one was tried";
  // The missing candidate gets no failure line of its own and appears only in the list of those
  // tried. The "30s" is part of the expected text whatever limit the console was given, here
  // 1200ms.
  EXPECT_EQ(agent_log_lines(home), (std::vector<std::string>{
                                       "[sidecar] 已启动: " + agent.string() + "（token 已注入）",
                                       "[sidecar] 30s 未就绪，候选已尝试: [\"" + missing.string() + "\"]",
                                   }));

  pid_t leader = recorded_pid(app);
  kill_sidecar_tree(app);
  // Checked without waiting: the stop has to reap the leader before it returns. The rest of the
  // group may take a moment longer, hence the bounded wait after it.
  EXPECT_FALSE(is_child(leader)) << "the stopped agent is left as a zombie";
  EXPECT_TRUE(eventually([&] { return processes_in_group(leader).empty(); }));
  EXPECT_EQ(recorded_pid(app), -1);
  EXPECT_EQ(sidecar_state(app).local_token.get(), seen[2]) << "the stop keeps the token";
  kill_sidecar_tree(app);  // nothing left to stop: no second line
  // Two lines from the start and one from the first stop; the second stop finds no recorded
  // process and adds none.
  EXPECT_EQ(agent_log_lines(home).size(), 3u);
  EXPECT_EQ(agent_log_lines(home).back(), "[sidecar] 已退出并清理进程树");
}

TEST_F(SidecarStart, AProgramAnotherUserCouldReplaceIsRefusedAndTheNextTried) {
  fs::path open = open_folder(dir.path() / "open");
  fs::path sticky = sticky_folder(dir.path() / "sticky");
  // in a folder of its own under a sticky one, as a checkout under /tmp
  fs::path safe = silent_agent(sticky / "own" / "yaskel_server");
  struct Case {
    fs::path candidate;
    std::string reason;
  };
  // The first case has a writable folder, the second a writable file, the third a link whose
  // target is fine but which lies below a writable folder, and the fourth reaches that folder
  // through "..". The expected reason keeps the path as the candidate spelled it, with "group/.."
  // still in it.
  std::vector<Case> cases = {
      {silent_agent(open / "yaskel_server"), "文件夹 " + open.string() + " 可被同组或其他用户写入"},
      {silent_agent(dir.path() / "group" / "yaskel_server"), ""},
      {open / "link" / "yaskel_server", "文件夹 " + open.string() + " 可被同组或其他用户写入"},
      // as the build tree's "../../dist" places may lead into a shared folder
      {dir.path() / "group" / ".." / "open" / "yaskel_server",
       "文件夹 " + (dir.path() / "group" / ".." / "open").string() + " 可被同组或其他用户写入"},
  };
  // The mode can be changed only once the file is written, so this case's reason is filled in
  // afterwards.
  fs::permissions(cases[1].candidate, fs::perms::group_write, fs::perm_options::add);
  cases[1].reason = "文件 " + cases[1].candidate.string() + " 可被同组或其他用户写入";
  fs::create_directories(open / "link");
  // The target is the very program that is started at the end of this test, so a refusal here can
  // only come from where the link lies.
  fs::create_symlink(safe, open / "link" / "yaskel_server");
  // Giving a file to another user takes root, so these three cases run only then: 4 cases without
  // root, 7 with it.
  if (::geteuid() == 0) {
    fs::path foreign = silent_agent(dir.path() / "foreign" / "yaskel_server");
    ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
    cases.push_back({foreign, "文件 " + foreign.string() + " 属于另一个用户（uid 65534）"});
    fs::path foreign_folder = silent_agent(dir.path() / "foreign-folder" / "yaskel_server");
    // Only the folder changes hands while the program stays ours: whoever owns the folder could
    // put another file in its place.
    ASSERT_EQ(::chown(foreign_folder.parent_path().c_str(), 65534, 65534), 0);
    cases.push_back(
        {foreign_folder, "文件夹 " + foreign_folder.parent_path().string() + " 属于另一个用户（uid 65534）"});
    fs::path theirs = silent_agent(sticky / "theirs" / "yaskel_server");
    // The same sticky folder is accepted above "own" and refused above "theirs": the sticky bit
    // guards an entry against other users, but not against the entry's owner.
    ASSERT_EQ(::chown(theirs.parent_path().c_str(), 65534, 65534), 0);
    cases.push_back(
        {theirs, "文件夹 " + sticky.string() + " 可被同组或其他用户写入，其中的 theirs 属于另一个用户（uid 65534）"});
  }
  std::vector<fs::path> candidates;
  std::vector<std::string> expected_log;
  for (const Case& c : cases) {
    candidates.push_back(c.candidate);
    expected_log.push_back("[sidecar] 启动失败 " + c.candidate.string() + ": " + c.reason);
  }
  candidates.push_back(safe);
  InProcessConsole console(home, candidates, 1200ms);
  App& app = console.app();

  // The accepted program never listens, so a time-out is the expected end; what matters is which
  // candidate was started.
  EXPECT_EQ(start_sidecar(app), kTimedOut);
  ASSERT_TRUE(settled(safe, recorded_pid(app))) << "the safe candidate after the refused ones was not started";
  for (const Case& c : cases) EXPECT_FALSE(fs::exists(c.candidate.string() + ".seen")) << c.candidate << " ran";
  std::vector<std::string> log = agent_log_lines(home);
  // One refusal line per case, then the started line and the time-out line: 6 lines without root,
  // 9 with it. Asserted first because the slices below index by these positions.
  ASSERT_EQ(log.size(), cases.size() + 2) << testing::PrintToString(log);
  EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + cases.size()), expected_log);
  EXPECT_EQ(log[cases.size()], "[sidecar] 已启动: " + safe.string() + "（token 已注入）");
  EXPECT_TRUE(log.back().starts_with("[sidecar] 30s 未就绪，候选已尝试: [\"" + cases[0].candidate.string() + "\", "))
      << log.back() << ": the refused ones are among those tried";
}

// Nothing that could answer was started, so there is nothing to wait for:
// the start says why at once, without a sweep of the agent's ports.
TEST_F(SidecarStart, WhenNoCandidateCanBeStartedItSaysWhyAndWaitsForNone) {
  fs::path missing = dir.path() / "a" / "yaskel_server";
  fs::path plain = not_executable(dir.path() / "b" / "yaskel_server");
  fs::path open = open_folder(dir.path() / "c");
  fs::path refused = silent_agent(open / "yaskel_server");
  // Sits on the first port a sweep would ask, so an empty request list shows that no sweep took
  // place.
  FakeBackend first_port(kAgentFirstPort);  // counts the sweeps
  InProcessConsole console(home, {missing, plain, refused}, 1200ms);
  App& app = console.app();

  const std::string open_reason = "文件夹 " + open.string() + " 可被同组或其他用户写入";
  // Only candidates that exist but could not be started give a reason, so two are returned for
  // three candidates; the missing one shows up just in the last log line.
  EXPECT_EQ(start_sidecar(app),
            StartOutcome(NoneStarted{{plain.string() + ": Permission denied", refused.string() + ": " + open_reason}}));
  EXPECT_TRUE(first_port.requests().empty()) << "the start swept the ports";
  EXPECT_EQ(agent_log_lines(home), (std::vector<std::string>{
                                       "[sidecar] 启动失败 " + plain.string() + ": Permission denied",
                                       "[sidecar] 启动失败 " + refused.string() + ": " + open_reason,
                                       "[sidecar] 没有可启动的候选，已尝试: [\"" + missing.string() + "\", \"" +
                                           plain.string() + "\", \"" + refused.string() + "\"]",
                                   }));
  EXPECT_FALSE(fs::exists(refused.string() + ".seen"));
  EXPECT_EQ(recorded_pid(app), -1);
  // The state is fresh in this console, so an empty token means the failed start stored none.
  EXPECT_EQ(sidecar_state(app).local_token.get(), std::nullopt) << "a token of a start that started nothing";
}

// The first agent is dropped from the record by the second start and must live on through the
// stop, which is meant for the recorded process alone.
TEST_F(SidecarStart, EachStartItsOwnTokenAndTheReplacedProcessIsNeverSignalled) {
  fs::path agent = silent_agent(dir.path() / "yaskel_server");
  // An agent that answers on 8861 while the started one stays silent.
  FakeBackend answering(8861);
  answering.on("/healthz", health_reply(R"({"status":"ok"})"));
  InProcessConsole console(home, {agent}, 5000ms);
  App& app = console.app();

  // The script is told one port but the answer comes from 8861, so the stored port has to be the
  // one that answered.
  EXPECT_EQ(start_sidecar(app), ready_on(8861));
  pid_t first = recorded_pid(app);
  std::optional<std::string> first_token = sidecar_state(app).local_token.get();
  EXPECT_EQ(sidecar_state(app).sidecar_port.get(), 8861);
  EXPECT_EQ(sidecar_endpoint(app).port, 8861);

  EXPECT_EQ(start_sidecar(app), ready_on(8861));
  pid_t second = recorded_pid(app);
  // The checks on the first process below mean something only if the second start really made a
  // new one.
  ASSERT_NE(second, first);
  ASSERT_TRUE(first_token && is_lower_hex_token(*first_token));
  EXPECT_NE(sidecar_state(app).local_token.get(), first_token);
  // The endpoint is made from the current state, so it follows to the new token.
  EXPECT_EQ(sidecar_endpoint(app).token, sidecar_state(app).local_token.get());

  ASSERT_TRUE(settled(agent, second));
  kill_sidecar_tree(app);
  EXPECT_TRUE(eventually([&] { return processes_in_group(second).empty(); }));
  auto replaced = process_info(first);
  ASSERT_TRUE(replaced.has_value()) << "the replaced agent was stopped";
  // Being listed is not enough, as an unreaped process is listed too; any state but 'Z' shows that
  // it still runs.
  EXPECT_NE(replaced->state, 'Z');

  // Once it ends by itself it is reaped, not left as a zombie.
  ::kill(-first, SIGKILL);
  // An ended child stays in state 'Z' until its parent waits for it, so this proves that the next
  // stop has something to reap.
  ASSERT_TRUE(eventually([&] {
    auto info = process_info(first);
    return info && info->state == 'Z';
  }));
  // Nothing is recorded any more, yet the call still reaps earlier children. It logs nothing, so
  // the list below ends with the one line of the first stop.
  kill_sidecar_tree(app);
  EXPECT_FALSE(is_child(first));
  EXPECT_EQ(agent_log_lines(home), (std::vector<std::string>{
                                       "[sidecar] 已启动: " + agent.string() + "（token 已注入）",
                                       "[sidecar] 就绪于端口 8861",
                                       "[sidecar] 已启动: " + agent.string() + "（token 已注入）",
                                       "[sidecar] 就绪于端口 8861",
                                       "[sidecar] 已退出并清理进程树",
                                   }));
}

TEST_F(SidecarStart, OverlappingStartsShareTheOneAgent) {
  // The agent takes its time before it listens, so the second start surely
  // comes while the first waits for it.
  fs::path agent =
      write_program(dir.path() / "yaskel_server", std::string("#!/bin/sh\nsleep 2\nexec '") + ORVIK_AGENT_PATH + "'\n");
  // The limit has to cover the two seconds of sleep and the real agent's own start.
  InProcessConsole console(home, {agent}, 30000ms);
  App& app = console.app();
  // std::launch::async forces a thread of its own; a deferred call would run only inside get() and
  // the starts would not overlap.
  auto first = std::async(std::launch::async, [&] { return start_sidecar(app); });
  // A recorded process means the first start has passed the launch and is waiting for an answer,
  // so the second cannot get ahead of it.
  ASSERT_TRUE(eventually([&] { return recorded_pid(app) > 0; }));
  auto second = std::async(std::launch::async, [&] { return start_sidecar(app); });
  EXPECT_EQ(first.get(), ready_on(8860));
  EXPECT_EQ(second.get(), ready_on(8860));
  std::vector<std::string> log = agent_log_lines(home);
  // Both starts report the port, so only the log tells whether one launch or two lay behind it.
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& line) { return line.starts_with("[sidecar] 已启动"); }),
            1)
      << "two agents started";
  kill_sidecar_tree(app);
  // With the one agent stopped no port may answer; a second agent would still be found here.
  EXPECT_EQ(find_sidecar_port(), std::nullopt);
}

// The first start's agent never answers: the start that waited for it
// leaves it be instead of starting a second one beside it.
TEST_F(SidecarStart, AStartAfterAnOverlappingOneStartsNoSecondAgent) {
  fs::path agent = silent_agent(dir.path() / "yaskel_server");
  InProcessConsole console(home, {agent}, 1200ms);
  App& app = console.app();
  // Nothing orders the two threads, so either may be the one that launches; the checks hold both
  // ways.
  auto first = std::async(std::launch::async, [&] { return start_sidecar(app); });
  auto second = std::async(std::launch::async, [&] { return start_sidecar(app); });
  EXPECT_EQ(first.get(), kTimedOut);
  EXPECT_EQ(second.get(), kTimedOut);
  std::vector<std::string> log = agent_log_lines(home);
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& line) { return line.starts_with("[sidecar] 已启动"); }),
            1)
      << testing::PrintToString(log);
  pid_t leader = recorded_pid(app);
  ASSERT_TRUE(settled(agent, leader));
  kill_sidecar_tree(app);
  EXPECT_TRUE(eventually([&] { return processes_in_group(leader).empty(); }));
  // Counts ended but unreaped children too, so it covers both a second agent and a zombie of the
  // first.
  EXPECT_TRUE(children_of(::getpid()).empty()) << "an agent was left behind";
}

}  // namespace
}  // namespace orvik::test
