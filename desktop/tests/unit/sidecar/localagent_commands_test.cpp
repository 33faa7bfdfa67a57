// The local agent's four commands through the headless runner, with the
// real agent program: start, token, status and a stop that leaves nothing of
// the agent's tree; an agent that is already there; no candidate that can
// be started; the candidates in their order.
#include <gtest/gtest.h>

#include <signal.h>

#include "support/agent_ports_lock.h"
#include "support/agent_processes.h"
#include "support/cmd_session.h"
#include "support/fake_backend.h"
#include "support/raw_client.h"
#include "support/temp_dir.h"
#include "unit/sidecar/sidecar_fixture.h"

namespace orvik::test {
namespace {

using nlohmann::json;

// The answer while no token is on record: before a first start, after a start that failed, and
// when the agent answering was not started by this runner.
const json kTokenRefused = {{"err", "PERMISSION_DENIED: 本地orvik令牌未托管（请点「启动本地orvik」由桌面端拉起）"}};

// The runner with `flags`; an agent it leaves running when a test stops
// early is killed, so that the fixed ports are free for the next test.
class Runner {
 public:
  explicit Runner(const TempHome& home, std::vector<std::string> flags = {}) : session_(options(home, flags)) {}
  // The body runs before session_ is destroyed, so the runner's pid can still be used to find its
  // children. A negative pid signals a whole group, which takes the agent's workers along; the
  // condition limits this to children that lead a group of their own.
  ~Runner() {
    for (const ProcessInfo& child : children_of(session_.pid()))
      if (child.group == child.pid) ::kill(-child.pid, SIGKILL);
  }
  json call(const std::string& cmd) { return session_.call(request(cmd)); }
  // Whether a line was printed that begins with `prefix` (key order kept).
  bool printed(const std::string& prefix) const {
    // Comparing parsed json objects cannot show the order in which keys were printed, so the raw
    // text is searched instead.
    for (const std::string& text : session_.texts())
      if (text.starts_with(prefix)) return true;
    return false;
  }
  // The runner's children, zombies included.
  std::vector<ProcessInfo> children() const { return children_of(session_.pid()); }

 private:
  static CmdOptions options(const TempHome& home, std::vector<std::string> flags) {
    CmdOptions options = settings_cmd_options(home);
    options.flags.insert(options.flags.end(), flags.begin(), flags.end());
    return options;
  }
  CmdSession session_;
};

// Gives each audit line as "kind summary" in file order, so that a test can compare the whole
// trail at once and notice an extra or missing entry.
std::vector<std::string> audit_summaries(const TempHome& home) {
  std::vector<std::string> out;
  for (const json& line : audit_lines(home))
    out.push_back(line["kind"].get<std::string>() + " " + line["summary"].get<std::string>());
  return out;
}

TEST(LocalAgentCommands, StartTokenStatusAndAStopThatEndsTheWholeTree) {
  // Declared first and so released last: the runner, and any agent its destructor kills, is gone
  // before another test may take the ports. The home folder outlives the runner in the same way.
  AgentPortsLock ports;
  TempHome home;
  Runner runner(home);
  EXPECT_EQ(runner.call("localorvik_token"), kTokenRefused);
  // A stop with nothing started still succeeds and is still audited; it is the first entry of the
  // trail compared at the end.
  EXPECT_EQ(runner.call("sidecar_kill"), json({{"ok", nullptr}}));
  EXPECT_FALSE(fs::exists(home.tmp() / "orvik-desktop-sidecar.log")) << "a stop with nothing started logs nothing";

  // The start answers only once the agent is ready on a port, so the calls below need no waiting.
  // ASSERT is used because none of them means anything without a running agent.
  ASSERT_EQ(runner.call("sidecar_start"), json({{"ok", {{"running", true}, {"port", 8860}}}}));
  EXPECT_TRUE(runner.printed(R"({"ok":{"running":true,"port":8860})"));
  json token = runner.call("localorvik_token");
  ASSERT_TRUE(token.contains("ok")) << token;
  EXPECT_EQ(token["ok"]["port"], 8860);
  std::string secret = token["ok"]["token"];
  EXPECT_TRUE(is_lower_hex_token(secret)) << secret;
  EXPECT_TRUE(runner.printed(R"({"ok":{"port":8860,"token":")"));
  EXPECT_EQ(runner.call("sidecar_status"), json({{"ok", {{"running", true}, {"port", 8860}}}}));

  // The runner's one child is the agent, leading its own group.
  std::vector<ProcessInfo> children = runner.children();
  ASSERT_EQ(children.size(), 1u);
  pid_t agent = children[0].pid;
  EXPECT_EQ(children[0].group, agent);
  // Entries in environ end with a NUL. The length 17 is the 16 characters of YASKEL_PORT=8860 plus
  // that NUL, given explicitly because a plain C string would stop before it; including it rules
  // out a longer value such as 88601.
  std::string environ_text = read_text("/proc/" + std::to_string(agent) + "/environ");
  EXPECT_NE(environ_text.find(std::string("YASKEL_PORT=8860\0", 17)), std::string::npos);
  EXPECT_NE(environ_text.find("YASKEL_LOCAL_TOKEN=" + secret), std::string::npos);
  EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(agent) + "/cwd"), fs::path(ORVIK_AGENT_PATH).parent_path());

  // The token is what the agent asks for.
  EXPECT_EQ(http_request(8860, "GET", "/api/evolution").status, 403);
  // The same request without the header was just refused with 403, so the 200 comes from the token
  // alone.
  EXPECT_EQ(http_request(8860, "GET", "/api/evolution", {{"X-Local-Token", secret}}).status, 200);

  // A run streaming: the agent's worker is the runner's grandchild.
  RawClient plan(8860);
  // The request goes through a raw client so that its stream stays open while the agent is
  // stopped; the end of that stream is checked after the stop.
  plan.send_request("POST", "/api/plan", {{"X-Local-Token", secret}, {"Content-Type", "application/json"}},
                    json({{"goal", "写一份月度总结"}, {"detail", ""}}).dump());
  ASSERT_EQ(plan.read_head(20000ms).status, 200);
  EXPECT_NE(plan.read_chunk(20000ms).find("\"type\":\"tree\""), std::string::npos);
  // Two members are the leader and at least one worker. Without this wait the stop could come
  // before a worker exists, and would then prove nothing about the tree below the agent.
  ASSERT_TRUE(eventually([&] { return processes_in_group(agent).size() >= 2; }, 20000ms)) << "no worker started";

  EXPECT_EQ(runner.call("sidecar_kill"), json({{"ok", nullptr}}));
  // Looked at once, without eventually: the command may answer only after every member of the
  // group has ended and been reaped.
  EXPECT_EQ(processes_in_group(agent), std::vector<pid_t>{}) << "left of the agent's tree, zombies included";
  EXPECT_TRUE(runner.children().empty()) << "the agent was not reaped";
  EXPECT_NO_THROW(plan.read_to_close(5000ms)) << "the run's stream outlived the agent";
  EXPECT_EQ(runner.call("sidecar_status"), json({{"ok", {{"running", false}, {"port", nullptr}}}}));
  EXPECT_TRUE(runner.printed(R"({"ok":{"running":false,"port":null})"));
  // Only the status changes with a stop. The recorded pair is replaced by the next start, which is
  // why the second token is compared with the first below.
  EXPECT_EQ(runner.call("localorvik_token"), token) << "the stop keeps port and token";

  // A second start: a new process with a new token.
  ASSERT_EQ(runner.call("sidecar_start"), json({{"ok", {{"running", true}, {"port", 8860}}}}));
  json second = runner.call("localorvik_token");
  EXPECT_NE(second["ok"]["token"], secret);
  EXPECT_EQ(runner.call("sidecar_kill"), json({{"ok", nullptr}}));
  EXPECT_TRUE(runner.children().empty());

  // Each start and stop cycle writes the same three lines: started, ready, ended. Two cycles make
  // six, with none for the stop that found nothing running.
  std::string started = "[sidecar] 已启动: " + std::string(ORVIK_AGENT_PATH) + "（token 已注入）";
  EXPECT_EQ(agent_log_lines(home),
            (std::vector<std::string>{started, "[sidecar] 就绪于端口 8860", "[sidecar] 已退出并清理进程树", started,
                                      "[sidecar] 就绪于端口 8860", "[sidecar] 已退出并清理进程树"}));
  // A start writes an intent before it is tried and a summary with the port once it is ready,
  // while a stop writes a single summary. That makes seven entries for three stops and two starts.
  EXPECT_EQ(audit_summaries(home), (std::vector<std::string>{
                                       "api_summary sidecar_kill（本地orvik已停止）",
                                       "intent sidecar_start（本地orvik启动请求）",
                                       "api_summary sidecar_start → 就绪端口 8860",
                                       "api_summary sidecar_kill（本地orvik已停止）",
                                       "intent sidecar_start（本地orvik启动请求）",
                                       "api_summary sidecar_start → 就绪端口 8860",
                                       "api_summary sidecar_kill（本地orvik已停止）",
                                   }));
  // The whole line is serialised and searched, so the token would be found in whichever field it
  // stood.
  for (const json& line : audit_lines(home)) EXPECT_EQ(line.dump().find(secret), std::string::npos) << "token audited";
}

TEST(LocalAgentCommands, AnAgentAlreadyAnsweringIsTakenAsItIsAndNeverStopped) {
  AgentPortsLock ports;
  TempHome home;
  // Port 8865 lies inside the range rather than at its start, so the agent is found by sweeping
  // past ports where nothing answers.
  FakeBackend other(8865);
  other.on("/healthz", health_reply(R"({"status": "ok"})"));
  Runner runner(home);
  EXPECT_EQ(runner.call("sidecar_status"), json({{"ok", {{"running", true}, {"port", 8865}}}}));
  // A start that finds an agent answering reports that agent's port and launches nothing; no
  // intent is audited either, since the look at the ports comes first.
  EXPECT_EQ(runner.call("sidecar_start"), json({{"ok", {{"running", true}, {"port", 8865}}}}));
  EXPECT_TRUE(runner.children().empty()) << "a process was started";
  EXPECT_TRUE(audit_lines(home).empty());
  EXPECT_EQ(runner.call("localorvik_token"), kTokenRefused) << "nothing recorded of another's agent";
  EXPECT_EQ(runner.call("sidecar_kill"), json({{"ok", nullptr}}));
  // The stop answered ok as usual, yet the other agent still answers: only a process this runner
  // started is ended.
  EXPECT_EQ(runner.call("sidecar_status"), json({{"ok", {{"running", true}, {"port", 8865}}}}));
  EXPECT_FALSE(fs::exists(home.tmp() / "orvik-desktop-sidecar.log"));
  EXPECT_EQ(audit_summaries(home), std::vector<std::string>{"api_summary sidecar_kill（本地orvik已停止）"});
}

// Nothing that could answer was started: the answer says why at once and
// where the log is, the ports are not swept again after the command's first
// look, and the log lists every place tried.
TEST(LocalAgentCommands, NoCandidateThatCanBeStartedIsAnsweredAtOnceWithWhy) {
  TempDir dir("agent-none");
  // The four paths fail differently: `missing` and `quoted` do not exist, `plain` lacks the
  // execute permission, and `refused` could run but lies in a folder that others may write to. The
  // backslash and quotes in `quoted` test how paths are escaped in the log.
  fs::path missing = dir.path() / "one" / "yaskel_server";
  fs::path quoted = dir.path() / "back\\slash \"quoted\"" / "yaskel_server";
  fs::path plain = not_executable(dir.path() / "plain" / "yaskel_server");
  fs::path open = open_folder(dir.path() / "open");
  // The script would create a .ran file beside itself if it were ever run; its absence at the end
  // shows that the refusal came before any launch.
  fs::path refused = write_program(open / "yaskel_server", "#!/bin/sh\ntouch \"$0.ran\"\n");
  // Builds the log's closing line: paths a and b give ["a", "b"]. It puts quotes around each path
  // but escapes nothing, so a path with special characters has to be passed already escaped, as
  // the first case does.
  auto listed = [](std::vector<std::string> paths) {
    std::string out;
    for (const std::string& path : paths) out += (out.empty() ? "\"" : ", \"") + path + "\"";
    return "[sidecar] 没有可启动的候选，已尝试: [" + out + "]";
  };
  const std::string open_reason = "文件夹 " + open.string() + " 可被同组或其他用户写入";
  struct Case {
    std::string what;
    std::vector<fs::path> candidates;
    std::string answer;  // before the log's place
    std::vector<std::string> log;
  };
  // A candidate that does not exist appears only in the closing list. One that exists but cannot
  // be started also gets a log line with its reason, and those reasons are joined in the answer;
  // when none exists, the answer asks for a reinstall instead.
  std::vector<Case> cases = {
      {"no candidate there",
       {missing, quoted},
       "本地orvik无法启动：找不到本地orvik程序 yaskel_server，请重新安装本控制台",
       {listed({missing.string(), (dir.path() / "back\\\\slash \\\"quoted\\\"" / "yaskel_server").string()})}},
      {"each there refused",
       {missing, refused, plain},
       "本地orvik无法启动：启动失败 " + refused.string() + ": " + open_reason + "；启动失败 " + plain.string() +
           ": Permission denied——按原因修好后再点「启动本地orvik」",
       {"[sidecar] 启动失败 " + refused.string() + ": " + open_reason,
        "[sidecar] 启动失败 " + plain.string() + ": Permission denied",
        listed({missing.string(), refused.string(), plain.string()})}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AgentPortsLock ports;
    TempHome home;
    // No health reply is scripted here, so the port is not taken for a running agent, yet every
    // sweep leaves one request on it.
    FakeBackend first_port(8860);  // counts the sweeps
    std::vector<std::string> flags;
    for (const fs::path& candidate : c.candidates)
      flags.insert(flags.end(), {"--sidecar-candidate", candidate.string()});
    flags.insert(flags.end(), {"--sidecar-wait-ms", "700"});
    Runner runner(home, flags);
    const std::string log_place = "（日志：" + (home.tmp() / "orvik-desktop-sidecar.log").string() + "）";
    EXPECT_EQ(runner.call("sidecar_start"), json({{"err", "NOT_FOUND: " + c.answer + log_place}}));
    EXPECT_EQ(first_port.requests().size(), 1u) << "the ports were swept after the command's first look";
    EXPECT_EQ(agent_log_lines(home), c.log);
    // The intent stands alone: a failed start adds no summary to the audit, only the error in its
    // answer and the lines in the log.
    EXPECT_EQ(audit_summaries(home), std::vector<std::string>{"intent sidecar_start（本地orvik启动请求）"});
    EXPECT_EQ(runner.call("localorvik_token"), kTokenRefused);
    EXPECT_TRUE(runner.children().empty());
  }
  EXPECT_FALSE(fs::exists(refused.string() + ".ran"));
}

TEST(LocalAgentCommands, CandidatesAreTriedInOrderUntilOneStarts) {
  AgentPortsLock ports;
  TempHome home;
  TempDir dir("agent-order");
  // Each candidate has a folder of its own, so the working directory of the started process tells
  // which one was used.
  fs::path missing = dir.path() / "a" / "yaskel_server";
  fs::path plain = not_executable(dir.path() / "b" / "yaskel_server");
  fs::path real = dir.path() / "c" / "yaskel_server";
  fs::create_directories(real.parent_path());
  // The link is started under its own path: the agent's working directory must be the link's
  // folder c, not that of the program it points to.
  fs::create_symlink(ORVIK_AGENT_PATH, real);
  // This one could be started, so it shows that the search ends at the first success: had it been
  // tried, it would have left a .ran file.
  fs::path later = write_program(dir.path() / "d" / "yaskel_server", "#!/bin/sh\ntouch \"$0.ran\"\n");
  Runner runner(home, {"--sidecar-candidate", missing.string(), "--sidecar-candidate", plain.string(),
                       "--sidecar-candidate", real.string(), "--sidecar-candidate", later.string()});
  ASSERT_EQ(runner.call("sidecar_start"), json({{"ok", {{"running", true}, {"port", 8860}}}}));
  std::vector<ProcessInfo> children = runner.children();
  ASSERT_EQ(children.size(), 1u);
  EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(children[0].pid) + "/cwd"), real.parent_path());
  EXPECT_EQ(runner.call("sidecar_kill"), json({{"ok", nullptr}}));
  EXPECT_FALSE(fs::exists(later.string() + ".ran"));
  // The missing candidate leaves no line of its own, and the closing list of places tried is
  // absent because a later candidate started.
  EXPECT_EQ(agent_log_lines(home), (std::vector<std::string>{
                                       "[sidecar] 启动失败 " + plain.string() + ": Permission denied",
                                       "[sidecar] 已启动: " + real.string() + "（token 已注入）",
                                       "[sidecar] 就绪于端口 8860",
                                       "[sidecar] 已退出并清理进程树",
                                   }));
}

}  // namespace
}  // namespace orvik::test
