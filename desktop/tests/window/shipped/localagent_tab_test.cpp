// The local-agent tab in the real console window with the real local agent:
// started by the console from its sidecar folder, a plan run streamed,
// approved and finished over the agent's loopback port with the token the
// console hands over, a second run killed. The agent's ports are fixed, so
// the test holds them machine-wide.
#include <gtest/gtest.h>

#include "shipped/console_steps.h"
#include "shipped/local_agent_steps.h"
#include "sidecar/agent_probe.h"
#include "support/agent_processes.h"

namespace orvik::test {
namespace {

TEST(LocalAgentTab, StartedByTheConsoleARunFinishesAndASecondIsKilled) {
  AgentPortsLock ports;
  ASSERT_FALSE(find_sidecar_port().has_value()) << "an agent already answers on the held ports";
  PageDriver page;
  wait_until_ready(page);
  open_tab(page, "本地orvik");
  page.wait_for("document.querySelector('[data-testid=lorv-start-sidecar]')");
  page.screenshot("localagent-not-started");

  start_agent_from_tab(page);
  run_plan_to_the_end(page, "用 WPS 写一份月度总结");
  page.screenshot("localagent-done");
  run_plan_and_kill(page, "用 Excel 做一张销售表");
  page.screenshot("localagent-killed");

  // the token the console handed to the tab, and its stop
  std::string token = page.eval("return (await window.__ORVIK_DESKHOST__.invoke('localorvik_token', {})).token;").get<std::string>();
  EXPECT_EQ(token.size(), 32u);
  page.eval("return await window.__ORVIK_DESKHOST__.invoke('sidecar_kill', {});");
  EXPECT_FALSE(find_sidecar_port().has_value()) << "the console's stop leaves no agent";
  page.expect_no_problems("while running the local agent");
}

}  // namespace
}  // namespace orvik::test
