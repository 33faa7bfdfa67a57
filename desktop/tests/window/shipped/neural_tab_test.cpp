// The neural tab in the real console window against a scripted backend: the
// snapshot through neural_get_snapshot, the live stream through the native
// subscription and its "neural-frame" events, drawn as live data; the stream's
// end resumed from the highest sequence seen; leaving the tab ends it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "shipped/console_steps.h"
#include "shipped/neural_backend.h"
#include "support/fake_backend.h"

namespace orvik::test {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;

constexpr const char* kKey = "window-test-cmdcenter-key";

constexpr std::string_view kPageState = R"JS(
  const text = (selector) => document.querySelector(selector)?.textContent ?? null;
  return {
    chip: text('[data-testid=neural-status-ok]') ?? text('[data-testid=neural-status]'),
    banner: text('[data-testid=mode-banner]'),
    demoMarks: document.querySelectorAll('.orvn-demo-stream, .orvn-corestrip .orvn-mode-demo').length,
    logs: [...document.querySelectorAll('[data-testid=logs] .orvn-log-label')].map((e) => e.textContent),
    stage: document.querySelector('.orvn-stage')?.dataset.stage ?? null,
    stats: text('[data-testid=stage-stats]'),
  };)JS";

TEST(NeuralTab, ShowsTheLiveStreamOfTheBackendAndResumesItFromTheHighestSequence) {
  FakeBackend backend;
  // the first stream ends after three events; the second stays open
  backend.on("/api/v1/neural/events",
             Answer::sse_head().then_send(neural_signal_event(41, "dispatch", "cmdcenter", "agentloop") +
                                          neural_signal_event(42, "act_started", "agentloop", "capability:search") +
                                          neural_signal_event(43, "act_completed", "agentloop", "capability:search")));
  backend.on(
      "/api/v1/neural/events",
      Answer::sse_head().then_send(neural_signal_event(44, "verify_verdict", "agentloop", "cmdcenter")).then_stall());
  PageDriver page({.api_base = backend.base_url(), .env = {{"ORVIK_DESKTOP_TEST_KEY", kKey}}});
  wait_until_ready(page);
  // Only now the snapshot: the page before the driver's reload (it sets the
  // API base, then loads the page again) may already retry against this
  // backend, and would take the first stream with it.
  backend.on("/api/v1/neural/snapshot", Answer::json(200, neural_snapshot()));

  // the neural tab opens first, in the settings' mode "controlled"
  page.wait_for("document.querySelector('[data-testid=logs]')?.textContent.includes('窗口事件 44')",
                milliseconds(20000));
  page.wait_for("document.querySelector('[data-testid=neural-status-ok]')?.textContent.endsWith('·实时数据可用')");
  json state = page.eval(kPageState);
  EXPECT_EQ(state["chip"], "已连接（本地受控接口·租户 default）·实时数据可用");
  EXPECT_EQ(state["banner"], "◉ 实时模式 实时 · ws-window");
  EXPECT_EQ(state["demoMarks"], 0) << "demo marks on live data";
  EXPECT_EQ(state["logs"], json::array({"窗口事件 44", "窗口事件 43", "窗口事件 42", "窗口事件 41"}));
  std::string stats = state["stats"].get<std::string>();
  EXPECT_TRUE(stats.ends_with(" · 3 节点 · 2 边")) << stats;
  // whichever renderer the web view can give; said in the test's output
  std::printf("neural stage renderer in the window: %s (%s)\n", state["stage"].dump().c_str(),
              state["stats"].dump().c_str());
  page.screenshot("neural-live");

  std::vector<RecordedRequest> streams;
  for (const RecordedRequest& r : backend.requests())
    if (r.path == "/api/v1/neural/events") streams.push_back(r);
  ASSERT_EQ(streams.size(), 2u);
  EXPECT_EQ(streams[0].header("Last-Event-ID"), std::nullopt);
  EXPECT_EQ(streams[1].header("Last-Event-ID"), "43");
  EXPECT_EQ(streams[1].header("X-API-Key"), kKey);
  EXPECT_NE(streams[1].target.find("tenant_id=default"), std::string::npos) << streams[1].target;
  EXPECT_NE(streams[1].target.find("v=3"), std::string::npos) << streams[1].target;

  // leaving the tab stops the subscription: the open stream is hung up
  open_tab(page, "能力编排");
  EXPECT_TRUE(backend.wait_hangups(1)) << "the stream stayed open after the tab was left";
  EXPECT_EQ(page.eval("return (await window.__ORVIK_DESKHOST__.invoke('neural_subscription_status', {})).active;"), 0);
  page.expect_no_problems();
}

}  // namespace
}  // namespace orvik::test
