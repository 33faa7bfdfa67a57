// The page's web process killed the way a crash ends it: the console loads
// the page again by itself and tells the user so, the streams the dead page
// held are closed at their servers, and the console goes on. F5 and Ctrl+R
// reload the page, as in a browser.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>

#include "shipped/console_steps.h"
#include "support/fake_backend.h"
#include "support/ws_peer.h"

namespace orvik::test {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;

constexpr const char* kKey = "window-test-cmdcenter-key";
constexpr const char* kNotice = "界面进程意外退出，已自动重新载入页面。知道了";

std::size_t stream_requests(const FakeBackend& backend) {
  std::size_t count = 0;
  for (const RecordedRequest& r : backend.requests())
    if (r.path == "/api/v1/neural/events" || r.path == "/api/v1/interview/turn/stream") ++count;
  return count;
}

TEST(ViewRestart, AKilledWebProcessComesBackByItselfAndItsStreamsEnd) {
  FakeBackend backend;
  backend.on("/api/v1/neural/events", Answer::sse_head().then_stall());
  backend.on("/api/v1/interview/turn/stream", Answer::sse_head().then_stall());
  WsPeer speech([](PeerConnection& c) {
    c.accept();
    c.read_until_end();
  });
  std::string speech_base = "http://127.0.0.1:" + std::to_string(speech.port());
  PageDriver page({.api_base = backend.base_url(),
                   .env = {{"ORVIK_DESKTOP_TEST_KEY", kKey},
                           {"ORVIK_DESKTOP_ALLOWED_LOCAL_PORTS",
                            std::to_string(backend.port()) + "," + std::to_string(speech.port())}}});
  wait_until_ready(page);
  // Away from the neural tab, whose own subscription comes and goes.
  open_tab(page, "桌面能力");
  page.wait_for("window.__ORVIK_DESKHOST__.invoke('neural_subscription_status', {}).then((s) => s.active === 0)");

  // One stream of each kind: a neural subscription, an interview turn, a
  // speech-recognition session (on the API base, here the websocket peer).
  json opened = page.eval(R"JS(
    const host = window.__ORVIK_DESKHOST__;
    const neural = await host.invoke('neural_connect_events',
        { baseUrl: )JS" + json(backend.base_url()).dump() +
                          R"JS(, tenantId: 'default', streamVersion: '3' });
    const turn = await host.invoke('interview_turn_stream', { body: { sessionId: 'restart', text: '你好' } });
    await host.invoke('app_set_config', { patch: { apiBaseUrl: )JS" +
                          json(speech_base).dump() + R"JS( } });
    const asr = await host.invoke('iv_asr_stream_start', {});
    await host.invoke('app_set_config', { patch: { apiBaseUrl: )JS" +
                          json(backend.base_url()).dump() + R"JS( } });
    return { neural: neural.wired, turn: typeof turn, asr: typeof asr };)JS");
  ASSERT_EQ(opened, json({{"neural", true}, {"turn", "number"}, {"asr", "number"}}));
  std::size_t streams = stream_requests(backend);
  ASSERT_TRUE(speech.wait_for([](const std::vector<PeerLog>& log) { return log.size() == 1; }));
  EXPECT_EQ(backend.hangups(), 0u);

  std::vector<pid_t> killed = web_processes(page.process().pid());
  ASSERT_EQ(killed.size(), 1u) << "the console's web process";
  ASSERT_EQ(::kill(killed[0], SIGKILL), 0);

  page.wait_for("document.querySelector('[data-testid=orvd-restart-note]')", milliseconds(30000));
  wait_until_ready(page);
  EXPECT_EQ(page.eval("return document.querySelector('[data-testid=orvd-restart-note]').textContent;"), kNotice);
  EXPECT_EQ(page.eval("return location.pathname + location.search;"), "/index.html") << "the mark left the address";
  std::vector<pid_t> now = web_processes(page.process().pid());
  ASSERT_EQ(now.size(), 1u);
  EXPECT_NE(now[0], killed[0]);
  page.screenshot("view-restarted");

  EXPECT_TRUE(backend.wait_hangups(streams))
      << backend.hangups() << " of the dead page's " << streams << " event streams ended";
  EXPECT_TRUE(speech.wait_for([](const std::vector<PeerLog>& log) { return log[0].ended; }))
      << "the dead page's speech session stayed open";
  std::printf(
      "DBG close: %s\n",
      page.eval("return await window.__ORVIK_DESKHOST__.invoke('iv_asr_stream_close', { handle: 1 });").dump().c_str());

  std::vector<json> problems = page.problems(Problems::Clear);
  ASSERT_FALSE(problems.empty());
  EXPECT_EQ(problems[0].value("message", ""), "the page's web process crashed");

  // A user's reload; the notice is not told again.
  for (const char* key : {"F5", "<Control>r"}) {
    SCOPED_TRACE(key);
    page.eval("window.__beforeReload = true;");
    page.press_key(key);
    page.wait_for("window.__beforeReload === undefined && document.querySelector('[data-testid=orvd-app]')");
    EXPECT_EQ(page.eval("return !document.querySelector('[data-testid=orvd-restart-note]');"), true);
  }
}

}  // namespace
}  // namespace orvik::test
