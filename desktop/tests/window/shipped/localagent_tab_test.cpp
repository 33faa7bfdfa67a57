// The local-agent tab in the real console window with the real local agent:
// started by the console from its sidecar folder, a plan run streamed,
// approved and finished over the agent's loopback port with the token the
// console hands over, a second run killed, an artifact saved where the user
// chose. The agent's ports are fixed, so the test holds them machine-wide.
#include <gtest/gtest.h>

#include "core/sha256.h"
#include "shipped/console_steps.h"
#include "shipped/local_agent_steps.h"
#include "sidecar/agent_probe.h"
#include "support/agent_ports_lock.h"
#include "support/settings_env.h"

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

}  // namespace
}  // namespace orvik::test
