// A backend that floods the neural tab's live stream, sending events as fast
// as the console reads them for a minute, in the real window: the page takes
// what it can draw and says once that it left frames out, the console stops
// reading while the page is behind, and neither the web process nor the
// console grows more than 100 MiB above where it stood before the flood.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "shipped/console_steps.h"
#include "shipped/neural_backend.h"
#include "support/fake_backend.h"

namespace orvik::test {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;
using std::chrono::seconds;
using std::chrono::steady_clock;

constexpr const char* kKey = "window-test-cmdcenter-key";
constexpr const char* kNotice = "事件过密，已略过部分帧，只显示最新动态";
constexpr long kMiB = 1024 * 1024;
constexpr auto kFlood = seconds(60);

// A field of /proc/<pid>/status in bytes ("VmRSS"); nothing once the process is gone.
std::optional<long> status_bytes(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with(field + ":")) return std::stol(line.substr(field.size() + 1)) * 1024;
  return std::nullopt;
}

// Counts each time the status chip comes to say the notice.
constexpr std::string_view kWatchNotice = R"JS(
  const notice = '事件过密，已略过部分帧，只显示最新动态';
  window.__floodNotices = 0;
  let said = false;
  const check = () => {
    const now = (document.querySelector('[data-testid=neural-status-ok]')?.textContent ?? '').includes(notice);
    if (now && !said) window.__floodNotices += 1;
    said = now;
  };
  new MutationObserver(check).observe(document.body, { subtree: true, childList: true, characterData: true });
  check();
  return true;)JS";

constexpr std::string_view kPageState = R"JS(
  return {
    chip: document.querySelector('[data-testid=neural-status-ok]')?.textContent ?? null,
    latest: document.querySelector('[data-testid=logs] .orvn-log-label')?.textContent ?? null,
    notices: window.__floodNotices,
  };)JS";

TEST(NeuralFlood, AMinuteOfEventsAsFastAsTheBackendSendsKeepsTheWebProcessWithinAHundredMiB) {
  // After its first event the stream waits for the flood: V3 signals two
  // hundred a write, each its own sequence number, for as long as the console reads.
  std::atomic<int> sent{1};  // outlives the backend, whose connections count on it
  FakeBackend backend;
  auto flood = [&sent] {
    std::string bytes;
    for (int i = 0; i < 200; ++i)
      bytes += neural_signal_event(++sent, "act_started", "agentloop", "capability:search");
    return bytes;
  };
  backend.on("/api/v1/neural/events",
             Answer::sse_head()
                 .then_send(neural_signal_event(1, "dispatch", "cmdcenter", "agentloop"))
                 .then_stall()
                 .then_produce(flood));
  PageDriver page({.api_base = backend.base_url(), .env = {{"ORVIK_DESKTOP_TEST_KEY", kKey}}});
  wait_until_ready(page);
  backend.on("/api/v1/neural/snapshot", Answer::json(200, neural_snapshot()));
  page.wait_for("document.querySelector('[data-testid=logs]')?.textContent.includes('窗口事件 1')",
                milliseconds(20000));
  ASSERT_EQ(page.eval(kWatchNotice), true);

  const pid_t console = page.process().pid();
  const std::vector<pid_t> webs = web_processes(console);
  ASSERT_EQ(webs.size(), 1u) << "not one web process under the console";
  const pid_t web = webs.front();
  const long web_before = status_bytes(web, "VmRSS").value_or(0);
  const long console_before = status_bytes(console, "VmRSS").value_or(0);
  ASSERT_GT(web_before, 0);

  backend.release();
  long web_most = web_before, console_most = console_before;
  json state;
  const auto end = steady_clock::now() + kFlood;
  while (steady_clock::now() < end) {
    Result<json> answered = page.try_eval(kPageState, milliseconds(10000));
    ASSERT_TRUE(answered.ok()) << "the page stopped answering in the flood: " << answered.error();
    state = *answered;
    std::optional<long> web_now = status_bytes(web, "VmRSS");
    ASSERT_TRUE(web_now) << "the web process ended in the flood";
    web_most = std::max(web_most, *web_now);
    console_most = std::max(console_most, status_bytes(console, "VmRSS").value_or(0));
    usleep(250 * 1000);  // a sample a few times a second
  }
  std::printf("a minute's flood: %d events sent; web process %ld → at most %ld MiB, console %ld → at most %ld MiB\n",
              sent.load(), web_before / kMiB, web_most / kMiB, console_before / kMiB, console_most / kMiB);
  EXPECT_LE(web_most, web_before + 100 * kMiB) << "the web process grew in the flood";
  EXPECT_LE(console_most, console_before + 100 * kMiB) << "the console grew in the flood";
  EXPECT_GT(sent.load(), 50000) << "no flood: the console read too little";
  EXPECT_EQ(state["notices"], 1) << state.dump();
  EXPECT_NE(state["chip"].get<std::string>().find(kNotice), std::string::npos) << state.dump();
  EXPECT_NE(state["latest"], "窗口事件 1") << "the view stood still: " << state.dump();
  page.expect_no_problems();
}

}  // namespace
}  // namespace orvik::test
