// The interview service stopping mid-turn and coming back, in the real
// window against the project's own service started as scripts/start.sh
// --interview starts it. While it is away a turn fails with one sentence in
// Chinese that names the address where nothing runs, the raw text behind
// 详情, and 重试; once it is back, 重试 goes through when the service still
// holds the interview, and when it does not the page says the interview is
// gone and offers 开始新访谈 alone, which starts one with nothing of the old.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shipped/console_steps.h"
#include "shipped/start_sh.h"
#include "support/interview_answers.h"
#include "support/service_process.h"
#include "support/temp_dir.h"

namespace orvik::test {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;

const std::vector<std::string>& kAnswers = kCoffeeShopAnswers;
constexpr const char* kStatus = "document.querySelector('[data-testid=iv-status-chip]').textContent";
constexpr const char* kAlert = ".iv-inputbar [role=alert]";

// The input bar's alert as a person sees it, with what 详情 holds.
constexpr const char* kAlertShown = R"(
  const alert = document.querySelector('.iv-inputbar [role=alert]');
  if (!alert) return null;
  const detail = alert.querySelector('[data-testid=failure-detail]');
  return { say: alert.querySelector('[data-testid=failure-say]').textContent, shown: alert.innerText,
           detail: detail ? detail.textContent : null, hidden: detail ? detail.hidden : null,
           actions: [...alert.querySelectorAll('.iv-btn')].map((b) => b.textContent) };)";

constexpr const char* kUsers = "return [...document.querySelectorAll('.iv-msg-user')].map((m) => m.textContent);";

void wait_until_listening(PageDriver& page) {
  page.wait_for(std::string(kStatus) + " === '倾听中'", milliseconds(60000));
}

void type_and_send(PageDriver& page, const std::string& text) {
  page.wait_for("document.querySelector('.iv-input').value === ''");
  page.type(".iv-input", text);
  page.click(".iv-send");
}

// The interview begun and its first answer in.
void begin_and_answer(PageDriver& page) {
  wait_until_ready(page);
  open_tab(page, "需求访谈");
  page.click("[data-testid=iv-start]");
  page.wait_for("document.querySelectorAll('.iv-msg-ai').length === 1", milliseconds(30000));
  wait_until_listening(page);
  type_and_send(page, kAnswers[0]);
  page.wait_for("document.querySelectorAll('.iv-msg-ai').length === 2", milliseconds(40000));
  wait_until_listening(page);
}

struct Failed {
  json alert;                      // as kAlertShown reads it
  std::vector<std::string> users;  // every line the person said, in order
};

// The next answer sent and the service stopped by `stop` at once, while the
// turn is on its way; when that turn was cut off with no failure to tell (a
// reply begun), the person says the next answer to the address where nothing
// runs now: the failure that shows, once it shows.
Failed a_turn_with_the_service_stopped(PageDriver& page, const std::function<void()>& stop) {
  std::vector<std::string> users = {kAnswers[0], kAnswers[1]};
  type_and_send(page, kAnswers[1]);
  stop();
  wait_until_listening(page);
  if (page.eval(std::string("return !document.querySelector('") + kAlert + "');") == true) {
    type_and_send(page, kAnswers[2]);
    users.push_back(kAnswers[2]);
  }
  page.wait_for(std::string("document.querySelector('") + kAlert + "')", milliseconds(40000));
  return {page.eval(kAlertShown), users};
}

// One sentence in Chinese: no raw reply, no library English, no word of a
// cloud for this machine's own service.
void expect_one_chinese_sentence(const json& alert) {
  const std::string say = alert["say"];
  std::size_t stops = 0;
  for (std::size_t at = say.find("。"); at != std::string::npos; at = say.find("。", at + 1)) ++stops;
  EXPECT_EQ(stops, 1u) << say;
  for (const char* raw : {"{", "\"", "OFFLINE", "NOT_FOUND", "Couldn't", "connect", "Failed", "云端"})
    EXPECT_EQ(say.find(raw), std::string::npos) << "the sentence says " << raw << ": " << say;
  const std::string shown = alert["shown"];
  for (const char* raw : {"{", "OFFLINE", "Couldn't", "云端", "可以重试"})
    EXPECT_EQ(shown.find(raw), std::string::npos) << "the alert shows " << raw << ": " << shown;
  EXPECT_EQ(alert["hidden"], true) << "the raw text before 详情 is opened: " << alert;
}

void expect_nothing_runs_there(const json& alert, std::uint16_t port) {
  EXPECT_EQ(alert["say"], "服务地址 [::1]:" + std::to_string(port) +
                              " 上没有服务在运行（连接被拒）：先把服务启动起来，或到「桌面能力」页改服务地址。")
      << alert;
  expect_one_chinese_sentence(alert);
  EXPECT_TRUE(alert["detail"].get<std::string>().starts_with("OFFLINE: ")) << alert;
  EXPECT_EQ(alert["actions"], json({"重试"})) << alert;
}

// Both sizes the console is made for, the alert kept at each as <name>-<size>.png.
void screenshots_at_both_sizes(PageDriver& page, const std::string& name) {
  for (auto [width, height] : {std::pair{1024, 700}, std::pair{1920, 1080}}) {
    page.resize(width, height);
    const json laid = page.eval(std::string("const alert = document.querySelector('") + kAlert + R"(');
      const r = alert.getBoundingClientRect();
      const lines = [...alert.querySelectorAll('.iv-btn')].map((b) => {
        const range = document.createRange();
        range.selectNodeContents(b);
        return new Set([...range.getClientRects()].map((line) => Math.round(line.top))).size;
      });
      return { inside: r.top >= 0 && r.bottom <= innerHeight && r.left >= 0 && r.right <= innerWidth, lines };)");
    EXPECT_EQ(laid, json({{"inside", true}, {"lines", {1}}}))
        << "the alert inside the window, its action on one line, at " << width << "x" << height;
    page.screenshot(name + "-" + std::to_string(width) + "x" + std::to_string(height));
  }
}

TEST(InterviewServiceStop, BackWithoutTheInterviewOnlyANewOneIsOfferedAndItStartsAfresh) {
  std::optional<ServiceProcess> service(std::in_place, std::vector<std::string>{"--host", "::1"});
  const std::uint16_t port = service->port();
  StartShKey key;
  PageDriver page(as_start_sh_starts(port, key));
  begin_and_answer(page);

  const Failed away = a_turn_with_the_service_stopped(page, [&] { service.reset(); });
  expect_nothing_runs_there(away.alert, port);
  screenshots_at_both_sizes(page, "interview-service-stopped");

  // started again on its port with a state folder of its own, without the interview: 重试 finds it gone
  service.emplace(std::vector<std::string>{"--host", "::1", "--port", std::to_string(port)});
  page.click(std::string(kAlert) + " .iv-btn", "重试");
  page.wait_for(std::string("document.querySelector('") + kAlert + " .iv-btn')?.textContent === '开始新访谈'",
                milliseconds(40000));
  const json gone = page.eval(kAlertShown);
  EXPECT_EQ(gone["say"], "这场访谈已经不在了（可能服务重启过）：点「开始新访谈」重新开一场。") << gone;
  expect_one_chinese_sentence(gone);
  EXPECT_EQ(gone["actions"], json({"开始新访谈"})) << "no 重试 where nothing done again can work: " << gone;
  EXPECT_TRUE(gone["detail"].get<std::string>().starts_with("NOT_FOUND: ")) << gone;
  EXPECT_FALSE(page.eval("return !!document.querySelector('.iv-send:not(:disabled)');").get<bool>())
      << "a send offered to an interview that is gone";
  page.click(std::string(kAlert) + " [data-testid=failure-toggle]", "详情");
  EXPECT_NE(page.visible_text().find("这场访谈不存在或已结束"), std::string::npos)
      << "the service's own words behind 详情";
  screenshots_at_both_sizes(page, "interview-service-back-gone");

  page.click(std::string(kAlert) + " .iv-btn", "开始新访谈");
  page.wait_for("document.querySelectorAll('.iv-msg-ai').length === 1 && !document.querySelector('.iv-msg-user')",
                milliseconds(30000));
  wait_until_listening(page);
  const json fresh = page.eval(R"(
    return { alert: !!document.querySelector('.iv-inputbar [role=alert]'),
             filled: document.querySelectorAll('[data-testid=iv-cards] .iv-card:not(.iv-card-empty)').length,
             plan: !!document.querySelector('[data-testid=iv-plan]') };)");
  EXPECT_EQ(fresh, json({{"alert", false}, {"filled", 0}, {"plan", false}})) << fresh;
  // and it goes on
  type_and_send(page, kAnswers[0]);
  page.wait_for("document.querySelectorAll('.iv-msg-ai').length === 2", milliseconds(40000));
  EXPECT_EQ(page.eval(kUsers), json({kAnswers[0]}));
  page.expect_no_problems("while the service stopped and came back without the interview");
}

// Started again on the state folder it keeps its interviews in, the
// service has the interview back.
TEST(InterviewServiceStop, BackWithTheInterviewTheRetryGoesThroughAndTheLineStandsOnce) {
  TempDir state("orvik-iv-state");
  std::optional<ServiceProcess> service(std::in_place, std::vector<std::string>{"--host", "::1"}, state.path());
  const std::uint16_t port = service->port();
  StartShKey key;
  PageDriver page(as_start_sh_starts(port, key));
  begin_and_answer(page);

  const Failed away = a_turn_with_the_service_stopped(page, [&] { service.reset(); });
  expect_nothing_runs_there(away.alert, port);

  service.emplace(std::vector<std::string>{"--host", "::1", "--port", std::to_string(port)}, state.path());
  page.click(std::string(kAlert) + " .iv-btn", "重试");
  page.wait_for(std::string("!document.querySelector('") + kAlert + "') && " +
                    "[...document.querySelectorAll('.iv-transcript .iv-msg')].at(-1)?.classList.contains('iv-msg-ai')",
                milliseconds(40000));
  wait_until_listening(page);
  EXPECT_EQ(page.eval(kUsers), json(away.users)) << "each line said once";
  EXPECT_EQ(page.eval(std::string("return !!document.querySelector('") + kAlert + "');"), false);
  page.screenshot("interview-service-back-kept");
  page.expect_no_problems("while the service was away and came back with the interview");
}

}  // namespace
}  // namespace orvik::test
