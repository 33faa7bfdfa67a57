// A backend that floods the neural tab's live stream, sending events as fast
// as the console reads them for a minute, in the real window: the page takes
// what it can draw and says once that it left frames out, the console stops
// reading while the page is behind, and neither the web process nor the
// console grows more than 100 MiB above where it stood before the flood.
// Where they stood is where an ordinary live stream before the flood left
// them: from a tab at rest any live stream takes the web process some tens
// of MB up as the stage fills, and its collector lets it rise for a moment
// by as much again on a busy machine, flood or not.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <tuple>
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
constexpr auto kOrdinary = seconds(20);  // a live stream the tab keeps up with, before the flood
constexpr auto kLows = seconds(10);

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

// The process's resident size, sampled a few times a second: its highest,
// and the low of each stretch of kLows.
struct Samples {
  long most = 0;
  std::vector<long> lows;

  void add(long bytes, steady_clock::duration since_start) {
    most = std::max(most, bytes);
    const auto stretch = static_cast<std::size_t>(since_start / kLows);
    if (lows.size() <= stretch) lows.resize(stretch + 1, bytes);
    lows[stretch] = std::min(lows[stretch], bytes);
  }
  std::string dump() const {
    std::string out;
    for (long low : lows) out += (out.empty() ? "" : " → ") + std::to_string(low / kMiB);
    return out + " MiB, at most " + std::to_string(most / kMiB) + " MiB";
  }
};

TEST(NeuralFlood, AMinuteOfEventsAsFastAsTheBackendSendsKeepsTheWebProcessWithinAHundredMiB) {
  // After its first event the stream waits, then brings V3 signals a hundred
  // a second (as fast as the tab draws them), then two hundred a write as
  // fast as the console reads, each its own sequence number.
  std::atomic<int> sent{1};  // outlives the backend, whose connections count on it
  std::atomic<bool> flooding{false};
  FakeBackend backend;
  auto stream = [&sent, &flooding] {
    const int signals = flooding ? 200 : 1;
    if (!flooding) usleep(10 * 1000);
    std::string bytes;
    for (int i = 0; i < signals; ++i)
      bytes += neural_signal_event(++sent, "act_started", "agentloop", "capability:search");
    return bytes;
  };
  backend.on("/api/v1/neural/events", Answer::sse_head()
                                          .then_send(neural_signal_event(1, "dispatch", "cmdcenter", "agentloop"))
                                          .then_stall()
                                          .then_produce(stream));
  PageDriver page({.api_base = backend.base_url(), .env = {{"ORVIK_DESKTOP_TEST_KEY", kKey}}});
  wait_until_ready(page);
  backend.on("/api/v1/neural/snapshot", Answer::json(200, neural_snapshot()));
  page.wait_for("document.querySelector('[data-testid=logs]')?.textContent.includes('窗口事件 1')",
                milliseconds(20000));

  const pid_t console = page.process().pid();
  const std::vector<pid_t> webs = web_processes(console);
  ASSERT_EQ(webs.size(), 1u) << "not one web process under the console";
  const pid_t web = webs.front();

  // Samples both processes for `span`, the page answering all along.
  json state;
  auto sample = [&](steady_clock::duration span, Samples& web_samples, Samples& console_samples) {
    const auto start = steady_clock::now();
    while (steady_clock::now() - start < span) {
      Result<json> answered = page.try_eval(kPageState, milliseconds(10000));
      ASSERT_TRUE(answered.ok()) << "the page stopped answering: " << answered.error();
      state = *answered;
      std::optional<long> web_now = status_bytes(web, "VmRSS");
      ASSERT_TRUE(web_now) << "the web process ended";
      web_samples.add(*web_now, steady_clock::now() - start);
      console_samples.add(status_bytes(console, "VmRSS").value_or(0), steady_clock::now() - start);
      usleep(250 * 1000);
    }
  };
  ASSERT_EQ(page.eval(kWatchNotice), true);
  backend.release();
  Samples web_ordinary, console_ordinary;
  sample(kOrdinary, web_ordinary, console_ordinary);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(state["notices"], 0) << "an ordinary stream taken for a flood: " << state.dump();
  const int ordinary_sent = sent.load();
  flooding = true;
  Samples web_flood, console_flood;
  sample(kFlood, web_flood, console_flood);
  ASSERT_FALSE(HasFatalFailure());
  std::printf(
      "a minute's flood: %d events sent (%d in the ordinary stream before it)\n"
      "  web process, ordinary stream: %s; flood: %s\n  console, ordinary stream: %s; flood: %s\n",
      sent.load() - ordinary_sent, ordinary_sent, web_ordinary.dump().c_str(), web_flood.dump().c_str(),
      console_ordinary.dump().c_str(), console_flood.dump().c_str());
  // as the soak judges growth: the low of each stretch of the flood against
  // where the collector left the process in the ordinary stream; its
  // highest, a moment's, only against a surge
  for (const auto& [ordinary, flood, what] : {std::tuple{&web_ordinary, &web_flood, "the web process"},
                                              std::tuple{&console_ordinary, &console_flood, "the console"}}) {
    for (long low : flood->lows)
      EXPECT_LE(low, ordinary->lows.back() + 100 * kMiB) << what << " grew in the flood: " << flood->dump();
    EXPECT_LE(flood->most, ordinary->most + 200 * kMiB) << what << " surged in the flood: " << flood->dump();
  }
  EXPECT_GT(sent.load() - ordinary_sent, 50000) << "no flood: the console read too little";
  EXPECT_EQ(state["notices"], 1) << state.dump();
  EXPECT_NE(state["chip"].get<std::string>().find(kNotice), std::string::npos) << state.dump();
  const std::string latest = state["latest"].is_string() ? state["latest"].get<std::string>() : "";
  const std::size_t digits = latest.find_first_of("0123456789");
  EXPECT_GT(digits == std::string::npos ? 0 : std::stol(latest.substr(digits)), ordinary_sent)
      << "the view stood still in the flood: " << state.dump();
  page.expect_no_problems();
}

}  // namespace
}  // namespace orvik::test
