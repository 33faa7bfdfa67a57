// The page's web process killed the way a crash ends it: the console loads
// the page again by itself and tells the user so, the streams the dead page
// held are closed at their servers, and the console goes on. F5 and Ctrl+R
// reload the page, as in a browser, and a reload ends the streams of the page
// before it just as a crash does.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "shipped/console_steps.h"
#include "support/fake_backend.h"
#include "support/ws_peer.h"

namespace orvik::test {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;

constexpr const char* kKey = "window-test-cmdcenter-key";
constexpr const char* kNotice = "界面进程意外退出，已自动重新载入页面。知道了";

// The servers of every stream kind the page opens: the backend's event
// streams, held open once their head is out, and a speech peer that reads
// until the console hangs up.
struct StreamServers {
  StreamServers() {
    backend.on("/api/v1/neural/events", Answer::sse_head().then_stall());
    backend.on("/api/v1/interview/turn/stream", Answer::sse_head().then_stall());
  }

  // The console against the backend, trusting both servers.
  ConsoleStart console() const {
    return {.api_base = backend.base_url(),
            .env = {{"ORVIK_DESKTOP_TEST_KEY", kKey},
                    {"ORVIK_DESKTOP_ALLOWED_LOCAL_PORTS",
                     std::to_string(backend.port()) + "," + std::to_string(speech.port())}}};
  }
  std::string speech_base() const { return "http://127.0.0.1:" + std::to_string(speech.port()); }

  std::size_t stream_requests() const {
    std::size_t count = 0;
    for (const RecordedRequest& r : backend.requests())
      if (r.path == "/api/v1/neural/events" || r.path == "/api/v1/interview/turn/stream") ++count;
    return count;
  }

  FakeBackend backend;
  WsPeer speech{[](PeerConnection& c) {
    c.accept();
    c.read_until_end();
  }};
};

// Streams of every kind the page can hold, opened as the page opens them: a
// neural subscription of each of `tenants`, an interview turn, and a
// speech-recognition session (on the API base, here the speech peer).
void open_page_streams(PageDriver& page, const StreamServers& servers, const std::vector<std::string>& tenants) {
  const FakeBackend& backend = servers.backend;
  const std::string speech_base = servers.speech_base();
  json opened = page.eval(R"JS(
    const host = window.__ORVIK_DESKHOST__;
    const wired = [];
    for (const tenantId of )JS" +
                          json(tenants).dump() +
                          R"JS() {
      const neural = await host.invoke('neural_connect_events',
          { baseUrl: )JS" +
                          json(backend.base_url()).dump() +
                          R"JS(, tenantId, streamVersion: '3' });
      wired.push(neural.wired);
    }
    const turn = await host.invoke('interview_turn_stream', { body: { sessionId: 'restart', text: '你好' } });
    await host.invoke('app_set_config', { patch: { apiBaseUrl: )JS" +
                          json(speech_base).dump() + R"JS( } });
    const asr = await host.invoke('iv_asr_stream_start', {});
    await host.invoke('app_set_config', { patch: { apiBaseUrl: )JS" +
                          json(backend.base_url()).dump() + R"JS( } });
    return { wired, turn: typeof turn, asr: typeof asr };)JS");
  ASSERT_EQ(opened, json({{"wired", std::vector<bool>(tenants.size(), true)}, {"turn", "number"}, {"asr", "number"}}));
}

TEST(ViewRestart, AKilledWebProcessComesBackByItselfAndItsStreamsEnd) {
  StreamServers servers;
  PageDriver page(servers.console());
  wait_until_ready(page);
  // Away from the neural tab, whose own subscription comes and goes.
  open_tab(page, "桌面能力");
  page.wait_for("window.__ORVIK_DESKHOST__.invoke('neural_subscription_status', {}).then((s) => s.active === 0)");

  open_page_streams(page, servers, {"default"});
  std::size_t streams = servers.stream_requests();
  ASSERT_TRUE(servers.speech.wait_for([](const std::vector<PeerLog>& log) { return log.size() == 1; }));
  EXPECT_EQ(servers.backend.hangups(), 0u);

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

  EXPECT_TRUE(servers.backend.wait_hangups(streams))
      << servers.backend.hangups() << " of the dead page's " << streams << " event streams ended";
  EXPECT_TRUE(servers.speech.wait_for([](const std::vector<PeerLog>& log) { return log[0].ended; }))
      << "the dead page's speech session stayed open";
  EXPECT_EQ(page.eval("return await window.__ORVIK_DESKHOST__.invoke('iv_asr_stream_close', { handle: 1 });"), false)
      << "the dead page's speech session is still under its handle";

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

// However the page is loaded again, the new page finds the console holding
// nothing of the one before: every stream it opened is closed at its server
// and none is counted as active.
TEST(ViewRestart, AReloadEndsEveryStreamOfThePageBefore) {
  StreamServers servers;
  PageDriver page(servers.console());
  wait_until_ready(page);
  const std::vector<std::string> tenants{"default", "tenant-a", "tenant-b"};

  struct Reload {
    const char* way;
    const char* key;  // pressed on the window; else the page reloads itself
  };
  const Reload reloads[] = {{"F5", "F5"}, {"Ctrl+R", "<Control>r"}, {"location.reload()", nullptr}};
  std::size_t rounds = 0;
  for (const Reload& reload : reloads) {
    SCOPED_TRACE(reload.way);
    // Away from the neural tab, whose own subscription comes and goes.
    open_tab(page, "桌面能力");
    page.wait_for("window.__ORVIK_DESKHOST__.invoke('neural_subscription_status', {}).then((s) => s.active === 0)");
    open_page_streams(page, servers, tenants);
    ++rounds;
    std::size_t streams = servers.stream_requests();
    ASSERT_EQ(streams, rounds * (tenants.size() + 1));
    ASSERT_TRUE(servers.speech.wait_for([rounds](const std::vector<PeerLog>& log) { return log.size() == rounds; }));
    ASSERT_EQ(page.eval("return (await window.__ORVIK_DESKHOST__.invoke('neural_subscription_status', {})).active;"),
              tenants.size());

    page.eval("window.__beforeReload = true;");
    if (reload.key != nullptr) {
      page.press_key(reload.key);
    } else {
      page.eval("setTimeout(() => location.reload(), 0);");
    }
    page.wait_for("window.__beforeReload === undefined && document.querySelector('[data-testid=orvd-app]')");

    EXPECT_TRUE(servers.backend.wait_hangups(streams))
        << servers.backend.hangups() << " of the page's " << streams << " event streams ended";
    EXPECT_TRUE(servers.speech.wait_for([](const std::vector<PeerLog>& log) {
      return std::all_of(log.begin(), log.end(), [](const PeerLog& l) { return l.ended; });
    })) << "the page's speech session stayed open";
    open_tab(page, "桌面能力");
    page.wait_for("window.__ORVIK_DESKHOST__.invoke('neural_subscription_status', {}).then((s) => s.active === 0)");
  }
  page.expect_no_problems("while reloading");
}

// Calls the page makes while a dialog is open wait for it to close. When the
// page is reloaded meanwhile, they go with it: run once the dialog closes,
// they would act for a page that is gone, open streams that no page knows.
TEST(ViewRestart, CallsLeftWaitingForADialogGoWithTheirPage) {
  FakeBackend backend;
  backend.on("/api/v1/neural/events", Answer::sse_head().then_stall());
  PageDriver page({.api_base = backend.base_url(), .env = {{"ORVIK_DESKTOP_TEST_KEY", kKey}}});
  wait_until_ready(page);
  open_tab(page, "桌面能力");
  // A download of the page's own bytes asks where to save them.
  page.eval(R"JS(
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob(['left behind']));
    link.download = 'left-behind.txt';
    document.body.append(link);
    link.click();)JS");
  page.save_dialog();

  page.eval(R"JS(
    const host = window.__ORVIK_DESKHOST__;
    host.invoke('app_set_config', { patch: { tenantId: 'left-behind' } });
    host.invoke('neural_connect_events', { baseUrl: )JS" +
            json(backend.base_url()).dump() + R"JS(, tenantId: 'left-behind', streamVersion: '3' });
    window.__beforeReload = true;
    setTimeout(() => location.reload(), 0);)JS");
  page.wait_for("window.__beforeReload === undefined && document.querySelector('[data-testid=orvd-app]')");
  // The dialog's outcome is told after the calls waiting for it would have run.
  page.eval(R"JS(
    window.__outcome = null;
    window.__ORVIK_DESKHOST__.listen('download-outcome', (e) => { window.__outcome = e.payload.result; });)JS");
  page.cancel_save();
  EXPECT_EQ(page.wait_for("window.__outcome"), "cancelled");

  EXPECT_EQ(page.eval("return (await window.__ORVIK_DESKHOST__.invoke('app_get_config', {})).tenantId;"), "default");
  EXPECT_EQ(page.eval("return (await window.__ORVIK_DESKHOST__.invoke('neural_subscription_status', {})).active;"), 0);
  for (const RecordedRequest& r : backend.requests())
    EXPECT_EQ(r.target.find("left-behind"), std::string::npos) << "a call of the page before ran: " << r.target;
}

// A stream the page asked for is opened at its server after the page was
// reloaded: the new page does not know it, so it ends as soon as it is open.
TEST(ViewRestart, AStreamOpenedAfterItsPageWasReloadedEndsAtOnce) {
  FakeBackend backend;
  // The stream's head comes only once the test lets it, then the stream stays.
  Answer late;
  late.then_stall()
      .then_send("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n\r\n")
      .then_pause(std::chrono::minutes(10));
  backend.on("/api/v1/neural/events", std::move(late));
  PageDriver page({.api_base = backend.base_url(), .env = {{"ORVIK_DESKTOP_TEST_KEY", kKey}}});
  wait_until_ready(page);
  open_tab(page, "桌面能力");
  page.eval("window.__ORVIK_DESKHOST__.invoke('neural_connect_events', { baseUrl: " + json(backend.base_url()).dump() +
            ", tenantId: 'reloaded', streamVersion: '3' }); window.__beforeReload = true;");
  ASSERT_TRUE(backend.wait_requests(1));

  page.press_key("F5");
  page.wait_for("window.__beforeReload === undefined && document.querySelector('[data-testid=orvd-app]')");
  backend.release();
  // Audited once the stream is open and registered.
  page.wait_for(
      "window.__ORVIK_DESKHOST__.invoke('audit_read_tail', { n: 500 })"
      ".then((lines) => lines.some((l) => l.summary.startsWith('SSE 订阅建立')))");
  EXPECT_EQ(page.eval("return (await window.__ORVIK_DESKHOST__.invoke('neural_subscription_status', {})).active;"), 0);
}

}  // namespace
}  // namespace orvik::test
