#include "shipped/local_agent_steps.h"

#include <gtest/gtest.h>

namespace orvik::test {

using std::chrono::milliseconds;

namespace {

constexpr milliseconds kStart{40000};
constexpr milliseconds kRun{30000};
// the evolution log loads on the next readiness round (every 5 s)
constexpr milliseconds kPollRound{12000};

void hand_over(PageDriver& page, std::string_view goal) {
  page.type("[data-testid=lorv-goal]", goal);
  page.click("[data-testid=lorv-submit]");
  page.wait_for("document.querySelector('[data-testid=lorv-approve]')", kRun);
}

}  // namespace

void start_agent_from_tab(PageDriver& page) {
  page.wait_for("document.querySelector('[data-testid=lorv-start-sidecar]')");
  page.click("[data-testid=lorv-start-sidecar]");
  page.wait_for("document.querySelector('[data-testid=lorv-ready]')", kStart);
}

void run_plan_to_the_end(PageDriver& page, std::string_view goal) {
  hand_over(page, goal);
  page.click("[data-testid=lorv-approve]");
  page.wait_for("document.querySelector('[data-testid=lorv-nowdoing]')?.textContent === '✅ 任务全部完成'", kRun);
  EXPECT_EQ(page.eval("return document.querySelector('[data-testid=lorv-progress]').textContent;"), "进度：3 / 3 步");
  page.wait_for("document.querySelector('.lorv-chip-total')", kPollRound);
}

void run_plan_and_kill(PageDriver& page, std::string_view goal) {
  hand_over(page, goal);
  page.click("[data-testid=lorv-kill]");
  page.wait_for("document.querySelector('[data-testid=lorv-nowdoing]')?.textContent === '■ 已中止'", kRun);
  EXPECT_NE(page.visible_text().find("run.killed"), std::string::npos) << "the timeline's stop event";
}

void download_first_artifact(PageDriver& page) {
  if (page.eval("return !document.querySelector('[data-testid=lorv-caps-body]');") == true)
    page.click("[data-testid=lorv-caps-toggle]");
  page.click("[data-testid=lorv-caps-artifacts]");
  page.click("[data-testid=lorv-caps-section] .lorv-chip-btn", "下载");
}

}  // namespace orvik::test
