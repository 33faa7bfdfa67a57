// The interview tab in the real console window against the project's own
// interview service: the opening and two typed turns go through the native
// interview commands and show in the page, the plan is exported to a file
// where the user chose; an interview goes on after its service was killed
// and started again; a hands-free turn goes from the
// microphone (a recording played into a PulseAudio server of the test's own)
// through recognition to the interviewer's spoken reply; the voice detector's
// runtime files come from the console's own assets with the types the web
// view needs.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <optional>
#include <regex>
#include <thread>

#include "shipped/console_steps.h"
#include "shipped/interview_steps.h"
#include "support/pulse_server.h"
#include "support/interview_answers.h"
#include "support/service_process.h"
#include "support/settings_env.h"
#include "support/speech_fixtures.h"
#include "support/temp_dir.h"

namespace orvik::test {
namespace {

using nlohmann::json;

const std::vector<std::string>& kAnswers = kCoffeeShopAnswers;

// The pieces of the interview tab that overlap another by more than a pixel,
// as "a / b".
constexpr const char* kOverlaps = R"(
  const pieces = ['[data-testid=iv-stage]', '[data-testid=iv-transcript]', '.interview-root > .iv-phonebar',
                  '.iv-bars > *', '[data-testid=iv-voicebar]', '.iv-avatarpicker', '[data-testid=iv-inputbar]'];
  const boxes = pieces.flatMap((p) => [...document.querySelectorAll(p)].map((el, i) => [p + '#' + i, el.getBoundingClientRect()]))
    .filter(([, r]) => r.width > 0 && r.height > 0);
  const out = [];
  for (let i = 0; i < boxes.length; i++)
    for (let j = i + 1; j < boxes.length; j++) {
      const [a, r] = boxes[i];
      const [b, q] = boxes[j];
      const dx = Math.min(r.right, q.right) - Math.max(r.left, q.left);
      const dy = Math.min(r.bottom, q.bottom) - Math.max(r.top, q.top);
      if (dx > 1 && dy > 1) out.push(a + ' / ' + b);
    }
  return out;)";

// A function of a selector: whether its element, scrolled into view, is on top
// at its centre and inside the window.
constexpr const char* kReachable = R"(return ((selector) => {
  const el = document.querySelector(selector);
  if (!el) return 'missing';
  el.scrollIntoView({ block: 'nearest', inline: 'nearest' });
  const r = el.getBoundingClientRect();
  const x = r.left + r.width / 2;
  const y = r.top + r.height / 2;
  if (x < 0 || y < 0 || x > innerWidth || y > innerHeight) return 'outside the window';
  const top = document.elementFromPoint(x, y);
  return top === el || el.contains(top) ? true : 'covered by ' + (top ? top.className : 'nothing');
}))";

// The progress as shown, the cards the list marks required and ready, and
// the readiness of the interview as the service holds it.
constexpr const char* kProgressAgainstTheService = R"(
  const session = sessionStorage.getItem('iv_session_id');
  const { readiness } = await window.__ORVIK_DESKHOST__.invoke('interview_api', { method: 'GET', path: '/' + session });
  const marked = (selector) => [...document.querySelectorAll('[data-testid=iv-cards] .iv-card')]
      .filter((card) => card.querySelector(selector)).map((card) => card.dataset.slot);
  return {
    counter: document.querySelector('[data-testid=iv-progress]').textContent.replace(/[✓·]/g, ''),
    required: readiness.required,
    ready: readiness.required.filter((slot) => !readiness.missing.includes(slot)).length,
    markedRequired: marked('.iv-required'),
    markedReady: marked('.iv-required.ok'),
  };)";

// Whether the console lets the microphone go (no recording of it left open)
// within a while.
bool microphone_let_go(PulseServer& pulse) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (pulse.recordings() > 0) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

// Whether the console stops playing into the speaker (its stream corked or
// closed) within a while.
bool speaker_let_go(PulseServer& pulse) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (pulse.playbacks() > 0) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

TEST(InterviewTab, AWholeInterviewByTextFromTheOpeningToItsProject) {
  ServiceProcess service;
  PageDriver page(against(service));
  wait_until_ready(page);
  open_tab(page, "需求访谈");
  page.wait_for("document.querySelector('[data-testid=iv-root]')");
  EXPECT_EQ(page.eval("return document.querySelectorAll('[data-testid=iv-cards] .iv-card').length;"), 10);

  page.click("[data-testid=iv-start]");
  page.wait_for("document.querySelectorAll('.iv-msg-ai').length === 1", std::chrono::milliseconds(30000));
  // the persona on the stage, the first one while none was chosen
  EXPECT_NE(page.eval("return document.querySelector('.iv-msg-ai').textContent;").get<std::string>().find("我是Velka"),
            std::string::npos);

  say(page, kAnswers[0], 1);
  say(page, kAnswers[1], 2);
  page.wait_for("[...document.querySelectorAll('.iv-card:not(.iv-card-empty)')].length >= 2");

  json shown = page.eval(R"(
    return {
      users: [...document.querySelectorAll('.iv-msg-user')].map((m) => m.textContent),
      replies: document.querySelectorAll('.iv-msg-ai').length,
      goal: document.querySelector('.iv-card[data-slot=goal] .iv-card-text').textContent,
      actors: document.querySelector('.iv-card[data-slot=actors] .iv-card-text').textContent,
      progress: document.querySelector('[data-testid=iv-progress] .iv-progress-count').textContent,
      alert: document.querySelector('.iv-inputbar [role=alert]')?.textContent ?? '',
    };)");
  EXPECT_EQ(shown["users"], json({"做一个咖啡店的网站，可以在线点单", "店里的常客和店员"})) << shown;
  EXPECT_EQ(shown["replies"], 3) << shown;
  EXPECT_NE(shown["goal"].get<std::string>().find("咖啡店"), std::string::npos) << shown;
  EXPECT_NE(shown["actors"].get<std::string>().find("常客"), std::string::npos) << shown;
  EXPECT_EQ(shown["progress"], "2/6") << shown;
  EXPECT_EQ(shown["alert"], "") << shown;
  page.screenshot("interview-two-turns");
  page.expect_no_problems("while interviewing");

  for (std::size_t i = 2; i < kAnswers.size(); ++i) say(page, kAnswers[i], static_cast<int>(i) + 1);
  page.wait_for("document.querySelector('[data-testid=iv-progress] .iv-progress-count').textContent === '6/6'");
  // the last turn may bring the plan with it
  wait_for_the_plan(page);
  page.screenshot("interview-plan");

  // The plan exported: the dialog opens in the download folder and nothing
  // says "exported" while it is open; cancelled, no file; saved, the file
  // holds the service's markdown before the notice says so.
  const std::filesystem::path downloads = page.home().root() / "Downloads";
  std::filesystem::create_directories(downloads);
  page.click(".iv-btn", "导出方案文档");
  json dialog = page.save_dialog();
  EXPECT_EQ(dialog["folder"], downloads.string()) << dialog;
  EXPECT_TRUE(std::regex_match(dialog["suggested"].get<std::string>(), std::regex("需求实施方案-v[0-9]+\\.md")))
      << dialog;
  EXPECT_EQ(page.eval(std::string("return ") + kNotice + ";"), "") << "a notice while the save dialog is open";
  page.cancel_save();
  page.wait_for(std::string(kNotice) + " === '保存已取消（未创建文件）'");
  EXPECT_TRUE(std::filesystem::is_empty(downloads));

  page.click(".iv-btn", "导出方案文档");
  const std::filesystem::path target = downloads / "咖啡店方案.md";
  page.save_as(target);
  std::string notice =
      page.wait_for(std::string(kNotice) + ".startsWith('方案已导出') && " + kNotice).get<std::string>();
  // where the person's file went, and nothing of where the service keeps its own copy
  EXPECT_EQ(notice, "方案已导出——已保存到 " + target.string());
  std::string markdown = page.eval(R"JS(
      const session = sessionStorage.getItem('iv_session_id');
      return (await window.__ORVIK_DESKHOST__.invoke('interview_api', { method: 'POST', path: '/' + session + '/export' })).markdown;)JS")
                             .get<std::string>();
  EXPECT_NE(markdown.find("咖啡店"), std::string::npos) << markdown;
  EXPECT_EQ(read_text(target), markdown);
  page.screenshot("interview-plan-exported");
  json before = page.eval(kShown);
  page.click("[data-testid=iv-kickoff]");
  // the project starts on the task board, which the page switches to and
  // which sends the user back to the interview for any change
  page.wait_for("document.querySelector('.orvd-tabs [aria-selected=true]')?.textContent === 'CAO 任务'",
                std::chrono::milliseconds(20000));
  page.wait_for("document.querySelector('.orvd-main')?.textContent.includes('需要改方案/暂停/续跑随时回「需求访谈」')");
  page.expect_no_problems("while planning and starting the project");

  // back in the interview, all of it is there, her summary no longer spoken
  open_tab(page, "需求访谈");
  // her summary, cut off by the switch, settles first on a busy machine
  wait_until_listening(page);
  json after = page.eval(kShown);
  before.erase("status");
  after.erase("status");
  EXPECT_EQ(after, before);
  EXPECT_EQ(after["users"], json(kAnswers)) << after;
  EXPECT_EQ(after["filled"], 10) << after;
  page.screenshot("interview-back-from-the-task-board");
  page.expect_no_problems("back from the task board");
}

// A user who starts the interview and types: her opening and her streamed
// reply to the answer are heard and end, and she listens again. The audio
// context's first start can hang in the web view; a reply played into a
// context that never ran stayed "说话中" for good.
TEST(InterviewTab, ATypedAnswersSpokenReplyIsHeardToItsEnd) {
  PulseServer pulse;
  ServiceProcess service;
  PageDriver page(against(service, &pulse));
  begin_interview(page);
  wait_until_listening(page);
  EXPECT_EQ(page.eval(std::string("return ") + kNotice + ";"), "") << "her greeting was not heard";
  // nobody speaking: the console stops sounding into the speaker, silence included
  EXPECT_TRUE(speaker_let_go(pulse)) << "the console still plays into the speaker while nothing is said";
  say(page, kAnswers[0], 1);
  wait_until_listening(page);
  EXPECT_EQ(page.eval(std::string("return ") + kNotice + ";"), "") << "her reply was not heard";
  page.expect_no_problems("while she spoke");
}

// Every visit of the tab finds the interview the last one left, and only
// 开始新访谈 ends it: with room for a single interview in the service, the
// new one still opens (the one it replaces ends in the service, it does not
// hold the place).
TEST(InterviewTab, EveryVisitFindsTheInterviewAndANewOneTakesItsPlace) {
  ServiceProcess service({"--max-sessions", "1"});
  PageDriver page(against(service));
  begin_interview(page);
  say(page, kAnswers[0], 1);
  wait_until_listening(page);
  const json kept = page.eval(kShown);
  for (int visit = 0; visit < 2; ++visit) {
    open_tab(page, "神经星环");
    open_tab(page, "需求访谈");
    EXPECT_EQ(page.eval(kShown), kept) << "visit " << visit;
  }
  page.click(".iv-btn", "开始新访谈");
  page.click("[data-testid=iv-start]");
  page.wait_for(
      "document.querySelectorAll('.iv-msg-ai').length === 1 || document.querySelector('.iv-inputbar [role=alert]')",
      std::chrono::milliseconds(30000));
  EXPECT_EQ(page.eval("return document.querySelector('.iv-inputbar [role=alert]')?.textContent ?? '';"), "");
  EXPECT_EQ(page.eval("return document.querySelectorAll('.iv-msg-user').length;"), 0);
  page.expect_no_problems("while visiting the interview");
}

// Midway through, the interview survives what ends a page: a tab switch
// while a reply is on its way, a reload (F5) and a crash of the web process.
// Each time it comes back as it was, the cut-off turn's answer, reply and card
// included, and the interview goes on. (A reloaded console may open another
// tab; the user clicks back to the interview.)
TEST(InterviewTab, MidwayTheInterviewComesBackAfterATabSwitchAReloadAndACrash) {
  PulseServer pulse;  // a speaker, so the replies stream as sound
  ServiceProcess service({"--max-sessions", "1"});
  PageDriver page(against(service, &pulse));
  begin_interview(page);
  say(page, kAnswers[0], 1);

  // sent, and away at once, before the reply has come
  page.wait_for("!document.querySelector('.iv-send').disabled || document.querySelector('.iv-input').value === ''");
  page.type(".iv-input", kAnswers[1]);
  page.click(".iv-send");
  open_tab(page, "神经星环");
  open_tab(page, "需求访谈");
  const std::string answered =
      "document.querySelectorAll('.iv-msg-ai').length === 3 && " + std::string(kStatus) + " === '倾听中'";
  page.wait_for(answered, std::chrono::milliseconds(40000));
  const json kept = page.eval(kShown);
  EXPECT_EQ(kept["users"], json({kAnswers[0], kAnswers[1]})) << kept;
  EXPECT_EQ(kept["cards"]["actors"], kAnswers[1]) << kept;
  EXPECT_EQ(kept["progress"], "2/6") << kept;
  page.expect_no_problems("after a tab switch mid-turn");

  auto comes_back = [&](const char* after) {
    wait_until_ready(page);
    open_tab(page, "需求访谈");
    page.wait_for(answered, std::chrono::milliseconds(30000));
    EXPECT_EQ(page.eval(kShown), kept) << after;
    page.screenshot(std::string("interview-back-after-") + after);
  };
  page.eval("window.__beforeReload = true;");
  page.press_key("F5");
  page.wait_for("window.__beforeReload === undefined && document.querySelector('[data-testid=orvd-app]')");
  comes_back("reload");
  page.expect_no_problems("after a reload");

  std::vector<pid_t> web = web_processes(page.process().pid());
  ASSERT_EQ(web.size(), 1u) << "the console's web process";
  ASSERT_EQ(::kill(web[0], SIGKILL), 0);
  page.wait_for("document.querySelector('[data-testid=orvd-restart-note]')", std::chrono::milliseconds(30000));
  comes_back("crash");
  std::vector<json> problems = page.problems(Problems::Clear);
  ASSERT_EQ(problems.size(), 1u) << json(problems);
  EXPECT_EQ(problems[0].value("message", ""), "the page's web process crashed");

  // and goes on, in the one place the service has
  say(page, kAnswers[2], 3);
  EXPECT_EQ(page.eval("return document.querySelector('.iv-card[data-slot=scenario] .iv-card-text').textContent;"),
            kAnswers[2]);
  page.expect_no_problems("going on after a crash");
}

// The service killed mid-interview and started again on its state folder
// and port: the page as it was, not reloaded, takes the next answer, and a
// reload shows every answered turn.
TEST(InterviewTab, AfterTheServiceIsKilledAndStartedAgainTheInterviewGoesOnWithEveryAnswer) {
  PulseServer pulse;
  TempDir kept("orvik-iv-window-kept");
  const std::filesystem::path state = kept.path() / "state";
  std::optional<ServiceProcess> service(std::in_place, std::vector<std::string>{}, state);
  const std::string port = std::to_string(service->port());
  PageDriver page(against(*service, &pulse));
  begin_interview(page);
  say(page, kAnswers[0], 1);
  say(page, kAnswers[1], 2);
  wait_until_listening(page);
  EXPECT_EQ(service->kill(), 128 + SIGKILL);
  service.emplace(std::vector<std::string>{"--port", port}, state);

  say(page, kAnswers[2], 3);
  wait_until_listening(page);
  const json after = page.eval(kShown);
  EXPECT_EQ(after["users"], json({kAnswers[0], kAnswers[1], kAnswers[2]})) << after;
  EXPECT_EQ(after["cards"]["scenario"], kAnswers[2]) << after;
  EXPECT_EQ(after["progress"], "3/6") << after;
  page.expect_no_problems("the next answer after the service came back");

  page.eval("window.__beforeReload = true;");
  page.press_key("F5");
  page.wait_for("window.__beforeReload === undefined && document.querySelector('[data-testid=orvd-app]')");
  wait_until_ready(page);
  open_tab(page, "需求访谈");
  page.wait_for("document.querySelectorAll('.iv-msg-ai').length === 4 && " + std::string(kStatus) + " === '倾听中'",
                std::chrono::milliseconds(30000));
  EXPECT_EQ(page.eval(kShown), after);
  page.screenshot("interview-back-after-service-restart");
  page.expect_no_problems("after a reload");
}

// Answers as people give them, to the male persona: every answer lands on
// its card, the last one too, and the last turn's summary and plan carry
// them all; the page and the interviewer call him by one name.
TEST(InterviewTab, EachOfTheTenAnswersLandsOnItsCard) {
  PulseServer pulse;  // a speaker, so the replies stream as sound
  ServiceProcess service;
  PageDriver page(against(service, &pulse));
  wait_until_ready(page);
  open_tab(page, "需求访谈");
  page.click("[data-testid=iv-avatar-toggle]");
  EXPECT_EQ(page.eval(R"(const r = document.querySelector('[data-testid=iv-avatarbar]').getBoundingClientRect();
                         return r.left >= 0 && r.top >= 0 && r.right <= innerWidth && r.bottom <= innerHeight;)"),
            true)
      << "the open picker lies inside the window";
  page.click("[data-testid=iv-avatar-tovan]");
  page.wait_for("document.querySelector('[data-testid=iv-avatar-toggle]').textContent === '⚙ 形象：Tovan'");
  EXPECT_EQ(page.eval("return document.querySelector('.iv-card[data-slot=risks] .iv-card-text').textContent;"),
            "还没聊到这块——把想法说给Tovan，他会帮你记在这儿。");
  page.click("[data-testid=iv-start]");
  page.wait_for("document.querySelectorAll('.iv-msg-ai').length === 1", std::chrono::milliseconds(30000));
  EXPECT_NE(
      page.eval("return document.querySelector('.iv-msg-ai').textContent;").get<std::string>().find("我是Tovan。"),
      std::string::npos);
  EXPECT_NE(
      page.eval("return document.querySelector('.iv-input').placeholder;").get<std::string>().find("Tovan会把要点"),
      std::string::npos);
  const std::vector<std::string>& answers = kSpokenCoffeeShopAnswers;
  for (std::size_t i = 0; i < answers.size(); ++i) {
    say(page, answers[i], static_cast<int>(i) + 1);
    // once the turn's card is in (its outcome comes after the reply's words), the progress
    // counts what the service says is ready, and the list marks those cards
    page.wait_for("document.querySelectorAll('[data-testid=iv-cards] .iv-card:not(.iv-card-empty)').length === " +
                      std::to_string(i + 1),
                  std::chrono::milliseconds(60000));
    const json progress = page.eval(kProgressAgainstTheService);
    const std::string figures =
        std::to_string(progress["ready"].get<int>()) + "/" + std::to_string(progress["required"].size());
    EXPECT_EQ(progress["counter"], "必填" + figures) << "after answer " << i + 1 << ": " << progress;
    EXPECT_EQ(progress["markedRequired"], progress["required"]) << progress;
    EXPECT_EQ(progress["markedReady"].size(), progress["ready"].get<std::size_t>()) << progress;
  }
  // the last turn brings the plan with it, and with it its card
  page.wait_for("document.querySelector('[data-testid=iv-plan]')", std::chrono::milliseconds(60000));

  const json cards = page.eval(R"(
    return Object.fromEntries([...document.querySelectorAll('[data-testid=iv-cards] .iv-card')].map(
        (card) => [card.dataset.slot, card.querySelector('.iv-card-text')?.textContent ?? '']));)");
  const std::vector<std::string> slots = {"goal", "actors",      "scenario", "current",    "scope",
                                          "io",   "constraints", "nongoals", "acceptance", "risks"};
  for (std::size_t i = 0; i < slots.size(); ++i) EXPECT_EQ(cards[slots[i]], answers[i]) << slots[i] << ": " << cards;
  const json last = page.eval(R"(
    const replies = document.querySelectorAll('.iv-msg-ai');
    return { summary: replies[replies.length - 1].textContent, finished: document.querySelector('[data-testid=iv-gen-plan]').textContent };)");
  EXPECT_NE(last["summary"].get<std::string>().find("有什么坑："), std::string::npos) << last;
  EXPECT_EQ(last["finished"], "方案已生成") << last;
  EXPECT_EQ(last["summary"].get<std::string>().find("。。"), std::string::npos) << last;

  // After the plan every bar fits beside the stage and the transcript, none
  // over another, each action within reach.
  for (const auto& [width, height] : {std::pair{1440, 900}, std::pair{1024, 700}}) {
    page.resize(width, height);
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    const json overlaps = page.eval(kOverlaps);
    EXPECT_EQ(overlaps, json::array()) << size;
    EXPECT_GE(page.eval("return document.querySelector('[data-testid=iv-transcript]').getBoundingClientRect().height;"),
              96)
        << size;
    for (const char* action : {"iv-golocalorvik", "iv-kickoff", "iv-phone-start", "iv-sd-entry-start"})
      EXPECT_EQ(page.eval(std::string(kReachable) + "('[data-testid=" + action + "]');"), true)
          << action << " at " << size;
    page.screenshot("interview-after-plan-" + size);
  }
  page.expect_no_problems("while answering all ten cards");
}

TEST(InterviewTab, AHandsFreeTurnFromTheMicrophoneToTheSpokenReply) {
  PulseServer pulse;
  ServiceProcess service;
  PageDriver page(against(service, &pulse));
  begin_interview(page);
  wait_until_listening(page);

  page.click("[data-testid=iv-phone-start]");
  page.wait_for("document.querySelector('[data-testid=iv-phone-live]')", std::chrono::milliseconds(30000));
  pulse.say(speech_fixture_path("sentence-16k.wav"));
  // The recording's key word: on a loaded machine the voice detector can open
  // late and clip the sentence's ends ("on real website for my coffee saw").
  page.wait_for("[...document.querySelectorAll('.iv-msg-user')].some((m) => m.textContent.includes('coffee'))",
                std::chrono::milliseconds(30000));
  page.wait_for("document.querySelectorAll('.iv-msg-ai').length === 2", std::chrono::milliseconds(30000));
  // the reply is spoken: the call hands the turn to her voice, then listens again
  page.wait_for("document.querySelector('[data-testid=iv-stop-speaking]')", std::chrono::milliseconds(30000));
  page.screenshot("interview-hands-free-reply");
  page.wait_for("document.querySelector('[data-testid=iv-phone-live]')", std::chrono::milliseconds(60000));

  // hung up, the microphone is let go; called again, the detector kept from
  // the first call hears the next turn
  EXPECT_GE(pulse.recordings(), 1u) << "the call records the microphone";
  page.click("[data-testid=iv-phone-hangup]");
  page.wait_for("document.querySelector('[data-testid=iv-phone-start]')", std::chrono::milliseconds(10000));
  EXPECT_TRUE(microphone_let_go(pulse)) << "after the hang-up";
  page.click("[data-testid=iv-phone-start]");
  page.wait_for("document.querySelector('[data-testid=iv-phone-live]')", std::chrono::milliseconds(30000));
  pulse.say(speech_fixture_path("sentence-16k.wav"));
  page.wait_for(
      "[...document.querySelectorAll('.iv-msg-user')].filter((m) => m.textContent.includes('coffee')).length === 2",
      std::chrono::milliseconds(30000));
  page.click("[data-testid=iv-phone-hangup]");
  EXPECT_TRUE(microphone_let_go(pulse)) << "after the second hang-up";
  page.expect_no_problems("during a hands-free turn");
}

// A reload during a call lets the microphone go: the web view kept the page
// before it's capture recording, and its audio threads, for as long as it ran.
TEST(InterviewTab, AReloadDuringACallLetsTheMicrophoneGo) {
  PulseServer pulse;
  ServiceProcess service;
  PageDriver page(against(service, &pulse));
  begin_interview(page);
  for (int call = 0; call < 2; ++call) {
    wait_until_listening(page);
    page.click("[data-testid=iv-phone-start]");
    page.wait_for("document.querySelector('[data-testid=iv-phone-live]')", std::chrono::milliseconds(30000));
    EXPECT_GE(pulse.recordings(), 1u) << "the call records the microphone";
    page.reload();
    EXPECT_TRUE(microphone_let_go(pulse)) << "after reload " << call + 1;
  }
  page.expect_no_problems("across reloads during calls");
}

// Push-to-talk: where the microphone is offered the page says, once, which
// language the service hears; held, the button records, and let go, its tip
// goes though the pointer is still on it, what was heard joins the draft
// (not sent), and the microphone is let go.
TEST(InterviewTab, PushToTalkSaysWhichLanguageItHearsAndPutsWhatItHeardInTheDraft) {
  PulseServer pulse;
  ServiceProcess service;
  PageDriver page(against(service, &pulse));
  begin_interview(page);
  wait_until_listening(page);

  const json told = page.eval(R"(
    const said = [...document.querySelectorAll('body *')]
        .filter((el) => el.children.length === 0 && el.textContent.includes('只听得懂')).map((el) => el.textContent);
    const id = document.querySelector('[data-testid=iv-speech-language]')?.id;
    const describedBy = (testId) => (document.querySelector(`[data-testid=${testId}]`).getAttribute('aria-describedby') ?? '').split(' ');
    return { said, told: ['iv-mic', 'iv-phone-start'].map((offer) => describedBy(offer).includes(id)) };)");
  EXPECT_EQ(told["said"], json({"语音识别目前只听得懂英语：按住说和语音通话请说英语，说中文请直接打字。"})) << told;
  EXPECT_EQ(told["told"], json({true, true})) << "push-to-talk and the call point at it: " << told;

  constexpr const char* kTip = R"(
    const tip = document.querySelector('[data-testid=iv-mic-tip]');
    return { tip: tip.hidden ? null : tip.textContent, over: !!document.querySelector('[data-testid=iv-mic]:hover') };)";
  page.press("[data-testid=iv-mic]");
  page.wait_for("document.querySelector('[data-testid=iv-mic]').classList.contains('recording')",
                std::chrono::milliseconds(20000));
  EXPECT_EQ(page.eval(kTip), json({{"tip", "松手结束并转写"}, {"over", true}}));
  pulse.say(speech_fixture_path("sentence-16k.wav"));
  page.release("[data-testid=iv-mic]");
  page.wait_for("!document.querySelector('[data-testid=iv-mic]').classList.contains('recording')");
  EXPECT_EQ(page.eval(kTip), json({{"tip", nullptr}, {"over", true}}));
  const std::string draft =
      page.wait_for("document.querySelector('.iv-input').value", std::chrono::milliseconds(30000)).get<std::string>();
  // the words of the recording as heard (on a busy machine not all of them): English, not sent
  EXPECT_TRUE(std::regex_match(draft, std::regex("[a-z']+( [a-z']+)*"))) << draft;
  EXPECT_EQ(page.eval("return document.querySelectorAll('.iv-msg-user').length;"), 0);
  EXPECT_TRUE(microphone_let_go(pulse)) << "after push-to-talk";
  page.screenshot("interview-push-to-talk");
  page.expect_no_problems("during push-to-talk");
}

// A machine with speakers and no microphone: push-to-talk and the call say
// that no microphone was found and that typing works, and typing does.
TEST(InterviewTab, WithoutAMicrophoneVoiceSaysSoAndTypingGoesOn) {
  PulseServer pulse(Microphone::None);
  ServiceProcess service;
  PageDriver page(against(service, &pulse));
  begin_interview(page);
  const std::string missing = "没有找到可用的麦克风——直接打字也完全可以";

  page.click("[data-testid=iv-mic]");
  EXPECT_EQ(page.wait_for("document.querySelector('[data-testid=iv-voice-error] span')?.textContent",
                          std::chrono::milliseconds(20000)),
            missing);
  page.click("[data-testid=iv-phone-start]");
  EXPECT_EQ(page.wait_for("[...document.querySelectorAll('.iv-phonebar[role=alert] span')].map((s) => s.textContent)"
                          ".find((t) => t.startsWith('📞 打不通：'))",
                          std::chrono::milliseconds(30000)),
            "📞 打不通：" + missing);
  page.screenshot("interview-no-microphone");

  say(page, kAnswers[0], 1);
  // the card is filled as the turn ends, which on a busy machine may come after her reply shows
  page.wait_for(
      "document.querySelector('.iv-card[data-slot=goal] .iv-card-text')?.textContent === " + json(kAnswers[0]).dump(),
      std::chrono::milliseconds(20000));
  page.expect_no_problems("while voice has no microphone");
}

TEST(InterviewTab, TheVoiceRuntimeLoadsFromTheConsolesOwnAssets) {
  PageDriver page;
  wait_until_ready(page);
  json loaded = page.eval(R"(
    const wasm = await fetch('/vad/ort/ort-wasm-simd-threaded.wasm');
    const type = wasm.headers.get('content-type');
    // streaming compilation insists on the WebAssembly type and the policy's wasm-unsafe-eval
    const module = await WebAssembly.compileStreaming(wasm);
    const loader = await import('/vad/ort/ort-wasm-simd-threaded.mjs');
    const model = await fetch('/vad/silero_vad_v5.onnx');
    const worklet = await fetch('/vad/vad.worklet.bundle.min.js');
    return {
      type, exports: WebAssembly.Module.exports(module).length > 0, loader: typeof loader.default,
      model: [model.headers.get('content-type'), (await model.arrayBuffer()).byteLength > 1000000],
      worklet: worklet.headers.get('content-type'),
    };)");
  EXPECT_EQ(loaded["type"], "application/wasm") << loaded;
  EXPECT_EQ(loaded["exports"], true) << loaded;
  EXPECT_EQ(loaded["loader"], "function") << loaded;
  EXPECT_EQ(loaded["model"], json({"application/octet-stream", true})) << loaded;
  EXPECT_EQ(loaded["worklet"], "text/javascript") << loaded;
  page.expect_no_problems("while loading the voice runtime");
}

}  // namespace
}  // namespace orvik::test
