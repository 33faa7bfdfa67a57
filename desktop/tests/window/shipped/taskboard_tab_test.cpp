// The task board in the real console window against the real interview
// service: a project kicked off through the console's interview proxy, then
// shown, given a voice, paused and resumed through its task-board proxy.
#include <gtest/gtest.h>

#include "shipped/console_steps.h"
#include "shipped/task_board_steps.h"
#include "support/service_process.h"

namespace orvik::test {
namespace {

using nlohmann::json;

TEST(TaskBoardTab, AProjectFromTheServiceShownGivenAVoicePausedAndResumed) {
  ServiceProcess service({"--board-step-ms", "0"});
  PageDriver page({.api_base = "http://127.0.0.1:" + std::to_string(service.port()), .env = {{"ORVIK_DESKTOP_TEST_KEY", kServiceKey}}});
  wait_until_ready(page);
  Result<json> project = kick_off_project(page);
  ASSERT_TRUE(project.ok()) << project.error();
  std::string voice = page.eval(R"JS(
    const { voices } = await window.__ORVIK_DESKHOST__.invoke('interview_api', { method: 'GET', path: '/voices' });
    return voices.find((v) => v.status !== 'rejected').voice_id;)JS").get<std::string>();

  open_tab(page, "CAO 任务");
  page.wait_for("document.querySelector('[data-testid=cao-columns]')");
  EXPECT_GE(column_count(page, "done"), 1);
  EXPECT_GE(column_count(page, "running"), 1);
  EXPECT_GE(column_count(page, "queued"), 1);
  page.wait_for("document.querySelector('[data-testid=cao-messages]')");

  page.select("[data-testid=cao-voice-1]", voice);
  page.wait_for("(() => { const s = document.querySelector('[data-testid=cao-voice-1]'); return s.value === " + json(voice).dump() +
                " && !s.disabled; })()");
  page.click("[data-testid=cao-pause-btn]");
  page.wait_for("document.querySelector('[data-testid=cao-resume-btn]')");
  page.screenshot("taskboard-paused");
  page.click("[data-testid=cao-resume-btn]");
  page.wait_for("document.querySelector('[data-testid=cao-pause-btn]')");
  page.click("[data-testid=cao-file-1-0]");
  page.wait_for("document.querySelector('[data-testid=cao-file-view]')");
  page.screenshot("taskboard-file");
  EXPECT_EQ(page.eval("return document.querySelector('[data-testid=cao-error]');"), nullptr);
  page.expect_no_problems("on the task board");
}

}  // namespace
}  // namespace orvik::test
