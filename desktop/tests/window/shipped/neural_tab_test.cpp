// The neural tab in the real console window against a scripted backend: the
// snapshot through neural_get_snapshot, the live stream through the native
// subscription and its "neural-frame" events, drawn as live data; the stream's
// end resumed from the highest sequence seen; leaving the tab ends it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ctime>

#include "shipped/console_steps.h"
#include "support/fake_backend.h"

namespace orvik::test {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;

constexpr const char* kKey = "window-test-cmdcenter-key";

json snapshot() {
  auto node = [](const char* id, const char* kind, const char* label, const char* state) {
    return json{{"id", id}, {"kind", kind}, {"label", label}, {"projectId", "p-1"}, {"artifactVersion", nullptr},
                {"state", state}, {"freshness", "live"}, {"evidence", nullptr}};
  };
  auto edge = [](const char* id, const char* source, const char* target) {
    return json{{"id", id}, {"source", source}, {"target", target}, {"kind", "uses"}, {"evidence", nullptr}};
  };
  return json{{"schemaVersion", "orvik.neural-view.v1"},
              {"mode", "live"},
              {"freshness", "live"},
              {"workspaceId", "ws-window"},
              {"projectId", "p-1"},
              {"asOf", "2026-03-01T08:00:00.000Z"},
              {"watermark", 1},
              {"nodes", json::array({node("commander:cmdcenter", "commander", "总指挥·窗口", "running"),
                                     node("agent:agentloop", "agent", "Agent·窗口执行", "running"),
                                     node("tool:search@1", "tool", "工具·检索", "idle")})},
              {"edges", json::array({edge("e-ca", "commander:cmdcenter", "agent:agentloop"),
                                     edge("e-at", "agent:agentloop", "tool:search@1")})},
              {"pulses", json::array()},
              {"metrics", json::array()},
              {"heatmap", json::array()},
              {"logs", json::array()},
              {"controls", {{"allowed", json::array()}, {"targets", json::array()}, {"disabledReason", nullptr}}}};
}

// The current time as the backend writes it, so the page draws the signal as it happens.
std::string now_iso() {
  std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
  gmtime_r(&t, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

// One V3 signal as the backend streams it, its id the sequence number.
std::string signal_event(int seq, const char* kind, const char* source, const char* target) {
  json data{{"schema_version", "orvik.neural-signal.v3"},
            {"event_id", "win-" + std::to_string(seq)},
            {"seq", seq},
            {"tenant_id", "default"},
            {"project", "p-1"},
            {"run_key", "run-w"},
            {"trace_id", "tr-w"},
            {"step_id", "s-" + std::to_string(seq)},
            {"attempt", 1},
            {"kind", kind},
            {"phase", "started"},
            {"status", "ok"},
            {"ts", now_iso()},
            {"source_id", source},
            {"target_id", target},
            {"summary", "窗口事件 " + std::to_string(seq)},
            {"cost_micros", nullptr}};
  return sse_event(data.dump(), std::to_string(seq), kind);
}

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
             Answer::sse_head().then_send(signal_event(41, "dispatch", "cmdcenter", "agentloop") +
                                          signal_event(42, "act_started", "agentloop", "capability:search") +
                                          signal_event(43, "act_completed", "agentloop", "capability:search")));
  backend.on("/api/v1/neural/events",
             Answer::sse_head().then_send(signal_event(44, "verify_verdict", "agentloop", "cmdcenter")).then_stall());
  PageDriver page({.api_base = backend.base_url(), .env = {{"ORVIK_DESKTOP_TEST_KEY", kKey}}});
  wait_until_ready(page);
  // Only now the snapshot: the page before the driver's reload (it sets the
  // API base, then loads the page again) may already retry against this
  // backend, and would take the first stream with it.
  backend.on("/api/v1/neural/snapshot", Answer::json(200, snapshot()));

  // the neural tab opens first, in the settings' mode "controlled"
  page.wait_for("document.querySelector('[data-testid=logs]')?.textContent.includes('窗口事件 44')", milliseconds(20000));
  page.wait_for("document.querySelector('[data-testid=neural-status-ok]')?.textContent.endsWith('·实时数据可用')");
  json state = page.eval(kPageState);
  EXPECT_EQ(state["chip"], "已连接（本地受控接口·租户 default）·实时数据可用");
  EXPECT_EQ(state["banner"], "◉ 实时模式 实时 · ws-window");
  EXPECT_EQ(state["demoMarks"], 0) << "demo marks on live data";
  EXPECT_EQ(state["logs"], json::array({"窗口事件 44", "窗口事件 43", "窗口事件 42", "窗口事件 41"}));
  std::string stats = state["stats"].get<std::string>();
  EXPECT_TRUE(stats.ends_with(" · 3 节点 · 2 边")) << stats;
  // whichever renderer the web view can give; said in the test's output
  std::printf("neural stage renderer in the window: %s (%s)\n", state["stage"].dump().c_str(), state["stats"].dump().c_str());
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
