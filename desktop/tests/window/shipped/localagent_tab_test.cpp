// The local-agent tab in the real console window with the real local agent:
// started by the console from its sidecar folder, a plan run streamed,
// approved and finished over the agent's loopback port with the token the
// console hands over, a second run killed, an artifact saved where the user
// chose; the same from a checkout under /tmp, where the console's end takes
// the agent with it; a checkout the agent cannot be started from; someone
// else's agent on the agent's port. The agent's ports are fixed, so the test
// holds them machine-wide.
#include <gtest/gtest.h>

#include <signal.h>

#include "core/sha256.h"
#include "core/text_lines.h"
#include "shipped/console_steps.h"
#include "shipped/local_agent_steps.h"
#include "sidecar/agent_probe.h"
#include "support/agent_ports_lock.h"
#include "support/agent_processes.h"
#include "support/placed_console.h"
#include "support/settings_env.h"
#include "support/temp_dir.h"

namespace orvik::test {
namespace {

using nlohmann::json;

TEST(LocalAgentTab, StartedByTheConsoleARunFinishesASecondIsKilledAndAnArtifactSaved) {
  AgentPortsLock ports;
  ASSERT_FALSE(find_sidecar_port().has_value()) << "an agent already answers on the held ports";
  PageDriver page;
  wait_until_ready(page);
  open_tab(page, "本地orvik");
  page.wait_for("document.querySelector('[data-testid=lorv-start-sidecar]')");
  EXPECT_EQ(page.eval("return document.querySelector('[data-testid=lorv-evo-waiting]')?.textContent;"),
            "本地orvik未运行，启动后显示进化日志。")
      << "a stopped agent's evolution log";
  page.screenshot("localagent-not-started");

  start_agent_from_tab(page);
  run_plan_to_the_end(page, "用 WPS 写一份月度总结");
  page.screenshot("localagent-done");
  run_plan_and_kill(page, "用 Excel 做一张销售表");
  page.screenshot("localagent-killed");

  // the token the console handed to the tab, and its stop
  std::string token =
      page.eval("return (await window.__ORVIK_DESKHOST__.invoke('localorvik_token', {})).token;").get<std::string>();
  EXPECT_EQ(token.size(), 32u);

  // an artifact of the finished run saved where the user chose: the agent's recorded bytes
  std::optional<std::uint16_t> port = find_sidecar_port();
  ASSERT_TRUE(port.has_value());
  json listed = page.eval("const reply = await fetch('http://127.0.0.1:" + std::to_string(*port) +
                          "/api/artifacts', { headers: { 'X-Local-Token': " + json(token).dump() +
                          " } }); return (await reply.json()).items[0];");
  ASSERT_TRUE(listed.is_object()) << listed;
  download_first_artifact(page);
  const std::filesystem::path target = page.home().root() / "产物.md";
  EXPECT_EQ(page.save_as(target)["suggested"], listed["name"]);
  page.wait_for("document.querySelector('[data-testid=lorv-caps-body] .lorv-note')?.textContent === " +
                json("已保存到 " + target.string()).dump());
  std::string saved = read_text(target);
  EXPECT_EQ(saved.size(), listed["size"].get<std::size_t>());
  EXPECT_EQ(sha256_hex(saved), listed["sha256"]) << listed;
  page.screenshot("localagent-artifact-saved");
  page.eval("return await window.__ORVIK_DESKHOST__.invoke('sidecar_kill', {});");
  EXPECT_FALSE(find_sidecar_port().has_value()) << "the console's stop leaves no agent";
  page.expect_no_problems("while running the local agent");
}

std::vector<std::string> agent_log(const PageDriver& page) {
  std::vector<std::string> lines;
  std::string text = read_text(page.home().tmp() / "orvik-desktop-sidecar.log");
  for (std::string_view line : split_lines(text)) lines.emplace_back(line);
  return lines;
}

std::string sidecar_of(const std::filesystem::path& console) {
  return (console.parent_path() / "sidecar" / "yaskel_server").string();
}

// A checkout in a folder of its own under the shared, sticky /tmp.
TEST(LocalAgentTab, FromACheckoutUnderTmpItRunsAPlanIsStoppedAndEndsWithTheConsole) {
  AgentPortsLock ports;
  ASSERT_FALSE(find_sidecar_port().has_value()) << "an agent already answers on the held ports";
  TempDir checkout("orvik-checkout", "/tmp");
  const std::filesystem::path console = placed_console(checkout.path());
  PageDriver page({.program = console});
  wait_until_ready(page);
  open_tab(page, "本地orvik");
  start_agent_from_tab(page);
  run_plan_to_the_end(page, "用 WPS 写一份月度总结");
  run_plan_and_kill(page, "用 Excel 做一张销售表");
  page.screenshot("localagent-tmp-checkout");
  page.expect_no_problems("while running the agent of a checkout under /tmp");

  pid_t agent = agent_of(page.process());
  ASSERT_GT(agent, 0) << "the console started no agent of its own";
  EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(agent) + "/exe").string(), sidecar_of(console));
  // as the desktop session's end, or the tray's quit, ends it
  page.process().send_signal(SIGTERM);
  EXPECT_EQ(page.process().exit_code(), 0);
  EXPECT_EQ(processes_in_group(agent), std::vector<pid_t>{}) << "left of the agent's tree";
  EXPECT_FALSE(find_sidecar_port().has_value()) << "the agent outlived the console";
  EXPECT_EQ(agent_log(page), (std::vector<std::string>{
                                 "[sidecar] 已启动: " + sidecar_of(console) + "（token 已注入）",
                                 "[sidecar] 就绪于端口 8860",
                                 "[sidecar] 已退出并清理进程树",
                             }));
}

// The checkout lies under a folder anyone may write to: nothing is started,
// and the tab says so as soon as it is asked, with the reason and the log.
TEST(LocalAgentTab, ACheckoutTheAgentCannotBeStartedFromSaysWhyAtOnce) {
  AgentPortsLock ports;
  ASSERT_FALSE(find_sidecar_port().has_value()) << "an agent already answers on the held ports";
  TempDir scratch("orvik-shared", "/tmp");
  const std::filesystem::path shared = scratch.path() / "shared";
  std::filesystem::create_directory(shared);
  std::filesystem::permissions(shared, std::filesystem::perms::all);
  const std::filesystem::path console = placed_console(shared / "orvik");
  PageDriver page({.program = console});
  wait_until_ready(page);
  open_tab(page, "本地orvik");
  page.click("[data-testid=lorv-start-sidecar]");

  const std::string refusal = sidecar_of(console) + ": 文件夹 " + shared.string() + " 可被同组或其他用户写入";
  const std::string said = "❌ 本地orvik无法启动：启动失败 " + refusal + "——按原因修好后再点「启动本地orvik」（日志：" +
                           (page.home().tmp() / "orvik-desktop-sidecar.log").string() + "）";
  page.wait_for("document.querySelector('[data-testid=lorv-not-ready]')?.textContent === " + json(said).dump());
  EXPECT_EQ(page.eval("return document.querySelector('[data-testid=lorv-start-sidecar]').textContent;"),
            "🚀 启动本地orvik")
      << "the start still waits";
  std::vector<std::string> log = agent_log(page);
  ASSERT_EQ(log.size(), 2u) << testing::PrintToString(log);
  EXPECT_EQ(log[0], "[sidecar] 启动失败 " + refusal);
  EXPECT_TRUE(log[1].starts_with("[sidecar] 没有可启动的候选，已尝试: [\"" + sidecar_of(console) + "\", ")) << log[1];
  EXPECT_EQ(agent_of(page.process()), -1);
  page.screenshot("localagent-cannot-start");
  page.expect_no_problems("after a start that could start nothing");
}

// Someone else's agent holds the port with a token of its own: the tab
// calls it neither ready nor absent, and nothing waits on it.
TEST(LocalAgentTab, SomeoneElsesAgentOnItsPortIsNotCalledReadyAndNothingWaitsOnIt) {
  AgentPortsLock ports;
  ASSERT_FALSE(find_sidecar_port().has_value()) << "an agent already answers on the held ports";
  TempDir theirs("someone-else");
  ChildProcess other = someone_elses_agent(theirs.path());
  PageDriver page;
  wait_until_ready(page);
  open_tab(page, "本地orvik");
  const std::string not_ours =
      "❌ 端口 8860 上的本地orvik不是本控制台启动的（它不认本控制台的令牌）：先关掉它，再点「启动本地orvik」";
  page.wait_for("document.querySelector('[data-testid=lorv-not-ready]')?.textContent === " + json(not_ours).dump());
  EXPECT_EQ(page.eval("return !!document.querySelector('[data-testid=lorv-ready]');"), false);
  EXPECT_EQ(page.eval("return !!document.querySelector('[data-testid=lorv-start-sidecar]');"), false)
      << "a start would only find that agent again";
  EXPECT_EQ(page.eval("return document.querySelector('[data-testid=lorv-evo-waiting]')?.textContent;"),
            "端口上的本地orvik不是本控制台启动的，看不到它的进化日志。");
  page.type("[data-testid=lorv-goal]", "用 WPS 写一份月度总结");
  EXPECT_EQ(page.eval("return document.querySelector('[data-testid=lorv-submit]').disabled;"), true)
      << "a run it would refuse can be started";
  EXPECT_EQ(page.eval("return document.querySelector('[data-testid=lorv-nowdoing]').textContent;"), "");
  page.screenshot("localagent-someone-elses");
  EXPECT_EQ(agent_of(page.process()), -1) << "the console started an agent beside it";
  EXPECT_EQ(find_sidecar_port(), kAgentFirstPort) << "the console stopped someone else's agent";
  page.expect_no_problems("beside someone else's agent");
}

}  // namespace
}  // namespace orvik::test
