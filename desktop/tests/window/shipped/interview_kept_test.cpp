// What a person does in an interview outlives what ends the console's page
// or the console: a reload while the plan is made, a quit and a new start,
// a web process that dies while the plan's save dialog is open, a service
// killed and started again, or one that lost the interview. All in the real
// window against the project's own interview service.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <optional>

#include "shipped/console_steps.h"
#include "shipped/interview_steps.h"
#include "support/interview_answers.h"
#include "support/settings_env.h"
#include "support/temp_dir.h"

namespace orvik::test {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;

const std::vector<std::string>& kAnswers = kCoffeeShopAnswers;
// A voice of the service's that no persona suggests.
constexpr const char* kVoice = "zh_female_brisk";
constexpr const char* kVoiceChosen = "document.querySelector('[data-testid=iv-voice-select]').value";
// The voice the select shows once the service's list of voices has come: before it the select has no option to show it
// by.
std::string voice_chosen(PageDriver& page) {
  page.wait_for("document.querySelector('[data-testid=iv-voice-select]').options.length > 1");
  return page.eval(std::string("return ") + kVoiceChosen + ";").get<std::string>();
}

constexpr const char* kPlanButton = R"(
  const ask = document.querySelector('[data-testid=iv-gen-plan]');
  return [ask.textContent, ask.disabled];)";
// The bars the plan brings, by test id.
constexpr const char* kPlanBars = R"(
  return [...document.querySelectorAll('[data-testid=iv-execbar], [data-testid=iv-kickoffbar]')].map((b) => b.dataset.testid);)";

// A narrow window keeps the cards and the plan's buttons in a drawer: open
// or closed as `open` says.
void cards_drawer(PageDriver& page, bool open) {
  if (page.eval("return getComputedStyle(document.querySelector('.iv-drawer-toggle')).display === 'none';") == true)
    return;
  if (page.eval("return !!document.querySelector('.iv-right.open');") == open) return;
  page.click(".iv-drawer-toggle");
  page.wait_for(open ? "document.querySelector('.iv-right.open')" : "!document.querySelector('.iv-right.open')");
}

// Until the page has reloaded (F5, or the page's own reload) and is ready.
void until_reloaded(PageDriver& page) {
  page.wait_for("window.__beforeReload === undefined && document.querySelector('[data-testid=orvd-app]')",
                milliseconds(30000));
  wait_until_ready(page);
}

// Nine answers in: every required card is filled, the tenth question waits.
void nine_answers(PageDriver& page) {
  for (int i = 0; i < 9; ++i) say(page, kAnswers[i], i + 1);
  wait_until_listening(page);
}

// The answer goes out; the service says the interview is not there.
void answer_into_a_lost_interview(PageDriver& page, const std::string& text) {
  page.type(".iv-input", text);
  page.click(".iv-send");
  page.wait_for("document.querySelector('.iv-inputbar [role=alert]')?.textContent.includes('这场访谈已经不在了')",
                milliseconds(40000));
}

class QuitAndComeBack : public ::testing::TestWithParam<WindowSize> {};

// Journey 9, the console's half. Mid-interview, with a voice chosen and the
// plan asked for, the page reloads while the plan is made: the plan is said to
// be made and the voice is still the one chosen. The console quits (SIGTERM,
// as the tray's 退出 and the end of the desktop session quit it) and starts
// again: the interview is offered back in one line, comes back with every
// answered turn, and the next answer goes through. 开始新访谈 then starts with
// empty cards and none of the old plan's actions.
TEST_P(QuitAndComeBack, TheInterviewIsOfferedBackWholeAndANewOneStartsEmpty) {
  const WindowSize size = GetParam();
  ServiceProcess service;
  TempHome home;
  json kept;
  {
    PageDriver page(against(service, nullptr, &home));
    page.resize(size.width, size.height);
    begin_interview(page);
    page.wait_for(std::string("document.querySelector('[data-testid=iv-voice-select] option[value=") + kVoice + "]')");
    page.select("[data-testid=iv-voice-select]", kVoice);
    nine_answers(page);

    cards_drawer(page, true);
    page.wait_for("!document.querySelector('[data-testid=iv-gen-plan]').disabled");
    page.eval(R"(
      window.__beforeReload = true;
      document.querySelector('[data-testid=iv-gen-plan]').click();
      setTimeout(() => location.reload(), 0);)");
    until_reloaded(page);
    open_tab(page, "需求访谈");
    page.wait_for("document.querySelector('[data-testid=iv-plan]')", milliseconds(30000));
    EXPECT_EQ(page.eval(kPlanButton), json({"方案已生成", true})) << "the plan asked for before the reload";
    EXPECT_EQ(voice_chosen(page), kVoice) << "the voice after a reload";
    EXPECT_EQ(page.eval(kPlanBars), json({"iv-execbar", "iv-kickoffbar"}));
    kept = page.eval(kShown);
    page.screenshot("interview-kept-before-the-quit-" + size.name());
    page.expect_no_problems("before the quit");
    page.process().send_signal(SIGTERM);
    EXPECT_EQ(page.process().exit_code(), 0);
  }

  PageDriver page(against(service, nullptr, &home));
  page.resize(size.width, size.height);
  wait_until_ready(page);
  open_tab(page, "需求访谈");
  const std::string offer =
      page.wait_for("document.querySelector('[data-testid=iv-resume-offer]')?.textContent", milliseconds(30000))
          .get<std::string>();
  EXPECT_EQ(offer, "上次的访谈还在（你答了 9 句）：继续上次的访谈开始新访谈");
  EXPECT_EQ(page.eval("return document.querySelector('[data-testid=iv-start]');"), nullptr);
  EXPECT_EQ(voice_chosen(page), kVoice) << "the voice after a new start";
  page.screenshot("interview-kept-offered-back-" + size.name());

  page.click("[data-testid=iv-resume]");
  page.wait_for("document.querySelectorAll('.iv-msg-user').length === 9 && " + std::string(kStatus) + " === '倾听中'",
                milliseconds(30000));
  EXPECT_EQ(page.eval(kShown), kept) << "the interview offered back";
  cards_drawer(page, true);
  EXPECT_EQ(page.eval(kPlanButton), json({"方案已生成", true}));
  cards_drawer(page, false);
  say(page, kAnswers[9], 10);
  // the turn's card comes with its end, after the reply's first words
  page.wait_for(
      "document.querySelector('.iv-card[data-slot=risks] .iv-card-text').textContent === " + json(kAnswers[9]).dump(),
      milliseconds(30000));
  page.screenshot("interview-kept-taken-back-" + size.name());
  // the drawer, closed beside the tab, never pulls the tab sideways out of the window
  EXPECT_EQ(page.eval("return document.querySelector('.iv-left').getBoundingClientRect().left;"), 0);

  cards_drawer(page, true);
  page.click(".iv-btn", "开始新访谈");
  cards_drawer(page, false);
  page.click("[data-testid=iv-start]");
  page.wait_for("document.querySelectorAll('.iv-msg-ai').length === 1", milliseconds(30000));
  json fresh = page.eval(kShown);
  EXPECT_EQ(fresh["filled"], 0) << fresh;
  EXPECT_EQ(fresh["plan"], nullptr) << fresh;
  EXPECT_EQ(page.eval(kPlanBars), json::array()) << "the old plan's actions in the new interview";
  say(page, kAnswers[0], 1);
  page.wait_for("document.querySelectorAll('[data-testid=iv-cards] .iv-card:not(.iv-card-empty)').length === 1",
                milliseconds(30000));
  fresh = page.eval(kShown);
  EXPECT_EQ(fresh["users"], json({kAnswers[0]})) << fresh;
  EXPECT_EQ(page.eval(kPlanBars), json::array());
  page.screenshot("interview-kept-a-new-one-" + size.name());
  page.expect_no_problems("after the new start");
}

INSTANTIATE_TEST_SUITE_P(AtTheSmallestAndALargeWindow, QuitAndComeBack, ::testing::ValuesIn(kJourneySizes),
                         [](const ::testing::TestParamInfo<WindowSize>& size) { return size.param.name(); });

class ServiceKilledAndStartedAgain : public ::testing::TestWithParam<WindowSize> {};

// Journey 9, the service's half with the console's: mid-interview the console
// quits, the interview service is killed (kill -9) and started again on its
// port and its state folder, and the console starts again: the interview is
// offered back with every answered turn, and the next answer goes through.
// (InterviewTab has the open page going on across the service's restart.)
TEST_P(ServiceKilledAndStartedAgain, WithTheConsoleQuitMeanwhileTheInterviewIsOfferedBackWhole) {
  const WindowSize size = GetParam();
  // outside the service's own folder, which goes with it
  TempDir state("orvik-iv-state");
  const std::filesystem::path kept_in = state.path() / "interviews";
  std::optional<ServiceProcess> service(std::in_place, std::vector<std::string>{}, kept_in);
  const std::string port = std::to_string(service->port());
  TempHome home;
  json told;
  {
    PageDriver page(against(*service, nullptr, &home));
    page.resize(size.width, size.height);
    begin_interview(page);
    for (int i = 0; i < 5; ++i) say(page, kAnswers[i], i + 1);
    page.wait_for(
        "document.querySelector('.iv-card[data-slot=scope] .iv-card-text').textContent === " + json(kAnswers[4]).dump(),
        milliseconds(30000));
    wait_until_listening(page);
    told = page.eval(kShown);
    page.process().send_signal(SIGTERM);
    EXPECT_EQ(page.process().exit_code(), 0);
  }
  EXPECT_EQ(service->kill(), 128 + SIGKILL);
  service.emplace(std::vector<std::string>{"--port", port}, kept_in);

  PageDriver page(against(*service, nullptr, &home));
  page.resize(size.width, size.height);
  wait_until_ready(page);
  open_tab(page, "需求访谈");
  EXPECT_EQ(page.wait_for("document.querySelector('[data-testid=iv-resume-offer]')?.textContent", milliseconds(30000)),
            "上次的访谈还在（你答了 5 句）：继续上次的访谈开始新访谈");
  page.click("[data-testid=iv-resume]");
  page.wait_for("document.querySelectorAll('.iv-msg-user').length === 5 && " + std::string(kStatus) + " === '倾听中'",
                milliseconds(30000));
  EXPECT_EQ(page.eval(kShown), told) << "offered back after both restarted";
  say(page, kAnswers[5], 6);
  page.wait_for(
      "document.querySelector('.iv-card[data-slot=io] .iv-card-text').textContent === " + json(kAnswers[5]).dump(),
      milliseconds(30000));
  page.screenshot("interview-kept-after-the-service-restarted-" + size.name());
  page.expect_no_problems("after a restart of both");
}

INSTANTIATE_TEST_SUITE_P(AtTheSmallestAndALargeWindow, ServiceKilledAndStartedAgain, ::testing::ValuesIn(kJourneySizes),
                         [](const ::testing::TestParamInfo<WindowSize>& size) { return size.param.name(); });

// The service no longer holds the interview (restarted without it, or it
// expired): the next answer says so, nothing of the gone interview's plan is
// offered any more (its cards go too, what was said stays to read), and the
// alert's 开始新访谈 opens an interview with empty cards.
TEST(InterviewKept, AfterTheServiceLostTheInterviewTheNextOneStartsEmpty) {
  ServiceProcess service;
  PageDriver page(against(service));
  begin_interview(page);
  nine_answers(page);
  cards_drawer(page, true);
  page.click("[data-testid=iv-gen-plan]");
  page.wait_for("document.querySelector('[data-testid=iv-plan]')", milliseconds(20000));
  cards_drawer(page, false);
  ASSERT_EQ(page.eval(kPlanBars), json({"iv-execbar", "iv-kickoffbar"}));

  page.eval(R"(
    const path = '/' + sessionStorage.getItem('iv_session_id');
    await window.__ORVIK_DESKHOST__.invoke('interview_api', { method: 'DELETE', path });)");
  answer_into_a_lost_interview(page, kAnswers[9]);
  json gone = page.eval(kShown);
  EXPECT_EQ(gone["filled"], 0) << gone;
  EXPECT_EQ(gone["plan"], nullptr) << gone;
  EXPECT_EQ(gone["users"].size(), 10u) << "what was said stays to read: " << gone;
  EXPECT_EQ(page.eval(kPlanBars), json::array()) << "the gone interview's plan is still offered";
  page.screenshot("interview-lost-by-the-service");

  page.click(".iv-inputbar [role=alert] .iv-btn", "开始新访谈");
  page.wait_for("document.querySelectorAll('.iv-msg').length === 1 && " + std::string(kStatus) + " === '倾听中'",
                milliseconds(30000));
  json fresh = page.eval(kShown);
  EXPECT_EQ(fresh["filled"], 0) << fresh;
  EXPECT_EQ(fresh["progress"], "0/6") << fresh;
  say(page, kAnswers[0], 1);
  page.wait_for("document.querySelectorAll('[data-testid=iv-cards] .iv-card:not(.iv-card-empty)').length === 1",
                milliseconds(30000));
  EXPECT_EQ(page.eval(kPlanBars), json::array());
  page.expect_no_problems("after the service lost the interview");
}

// The web process dies while the plan's save dialog is open. Behind the
// dialog the page that comes back says it is taking the interview back (not
// that there is none); saved, the file holds the plan, and the page says
// where, once: a reload after says nothing of it again.
TEST(InterviewKept, ASaveWhoseDialogOutlivedTheWebProcessIsToldOnce) {
  ServiceProcess service;
  PageDriver page(against(service));
  begin_interview(page);
  for (std::size_t i = 0; i < kAnswers.size(); ++i) say(page, kAnswers[i], static_cast<int>(i) + 1);
  wait_for_the_plan(page);
  const std::filesystem::path downloads = page.home().root() / "Downloads";
  std::filesystem::create_directories(downloads);
  cards_drawer(page, true);
  page.click(".iv-btn", "导出方案文档");
  page.save_dialog();

  std::vector<pid_t> web = web_processes(page.process().pid());
  ASSERT_EQ(web.size(), 1u) << "the console's web process";
  ASSERT_EQ(::kill(web[0], SIGKILL), 0);
  // back on the interview tab, taking the interview back
  page.wait_for(
      "document.querySelector('[data-testid=orvd-restart-note]') && " + std::string(kStatus) + " === '思考中'",
      milliseconds(30000));
  const json behind = page.eval(R"(
    return {
      transcript: document.querySelector('[data-testid=iv-transcript]').textContent,
      progress: document.querySelector('[data-testid=iv-progress]')?.textContent ?? null,
      untold: [...document.querySelectorAll('.iv-card-text')].filter((t) => t.textContent.startsWith('还没聊到')).length,
    };)");
  EXPECT_EQ(behind, json({{"transcript", "正在从访谈服务取回这场访谈…"}, {"progress", "正在取回…"}, {"untold", 0}}));
  page.screenshot("interview-save-dialog-over-the-page-that-came-back");

  const std::filesystem::path target = downloads / "咖啡店方案.md";
  page.save_as(target);
  const std::string notice =
      page.wait_for(std::string(kNotice) + ".startsWith('方案已导出') && " + kNotice, milliseconds(30000))
          .get<std::string>();
  // only where the person's file went, not the service's own copy
  EXPECT_EQ(notice, "方案已导出——已保存到 " + target.string());
  page.wait_for("document.querySelectorAll('.iv-msg-user').length === 10", milliseconds(30000));
  const json exported = page.eval(R"(
    const path = '/' + sessionStorage.getItem('iv_session_id') + '/export';
    return await window.__ORVIK_DESKHOST__.invoke('interview_api', { method: 'POST', path });)");
  EXPECT_EQ(read_text(target), exported["markdown"].get<std::string>());
  page.screenshot("interview-save-told-after-the-web-process-died");

  page.eval("window.__beforeReload = true;");
  page.press_key("F5");
  until_reloaded(page);
  page.wait_for("document.querySelectorAll('.iv-msg-user').length === 10", milliseconds(30000));
  EXPECT_EQ(page.eval(std::string("return ") + kNotice + ";"), "") << "the save told again after a reload";
  std::vector<json> problems = page.problems(Problems::Clear);
  ASSERT_EQ(problems.size(), 1u) << json(problems);
  EXPECT_EQ(problems[0].value("message", ""), "the page's web process crashed");
}

}  // namespace
}  // namespace orvik::test
