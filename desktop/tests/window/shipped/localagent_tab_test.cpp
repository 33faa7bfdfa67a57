// The local-agent tab in the real console window with the real local agent:
// started by the console from its sidecar folder, a plan run streamed,
// approved and finished over the agent's loopback port with the token the
// console hands over, a second run killed. The agent's ports are fixed, so
// the test holds them machine-wide.
#include <gtest/gtest.h>

#include "shipped/console_steps.h"
#include "sidecar/agent_probe.h"
#include "support/agent_processes.h"

namespace orvik::test {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kStart{40000};
constexpr milliseconds kRun{30000};
constexpr milliseconds kPollRound{12000};

bool has_text(PageDriver& page, std::string_view text) {
  return page.visible_text().find(text) != std::string::npos;
}

TEST(LocalAgentTab, StartedByTheConsoleARunFinishesAndASecondIsKilled) {
  AgentPortsLock ports;
  ASSERT_FALSE(find_sidecar_port().has_value()) << "an agent already answers on the held ports";
  PageDriver page;
  wait_until_ready(page);
  open_tab(page, "本地orvik");
  page.wait_for("document.querySelector('[data-testid=lorv-start-sidecar]')");
  page.screenshot("localagent-not-started");

  page.click("[data-testid=lorv-start-sidecar]");
  page.wait_for("document.querySelector('[data-testid=lorv-ready]')", kStart);

  page.type("[data-testid=lorv-goal]", "用 WPS 写一份月度总结");
  page.click("[data-testid=lorv-submit]");
  page.wait_for("document.querySelector('[data-testid=lorv-approve]')", kRun);
  page.click("[data-testid=lorv-approve]");
  page.wait_for("document.querySelector('[data-testid=lorv-nowdoing]')?.textContent === '✅ 任务全部完成'", kRun);
  std::string progress = page.eval("return document.querySelector('[data-testid=lorv-progress]').textContent;").get<std::string>();
  EXPECT_EQ(progress, "进度：3 / 3 步");
  // the evolution log loads on the next readiness round (every 5 s), through the token
  page.wait_for("document.querySelector('.lorv-chip-total')", kPollRound);
  page.screenshot("localagent-done");

  page.type("[data-testid=lorv-goal]", "用 Excel 做一张销售表");
  page.click("[data-testid=lorv-submit]");
  page.wait_for("document.querySelector('[data-testid=lorv-approve]')", kRun);
  page.click("[data-testid=lorv-kill]");
  page.wait_for("document.querySelector('[data-testid=lorv-nowdoing]')?.textContent === '■ 已中止'", kRun);
  EXPECT_TRUE(has_text(page, "run.killed"));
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
