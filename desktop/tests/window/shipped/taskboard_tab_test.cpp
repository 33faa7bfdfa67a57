// The task board in the real console window against the real interview
// service: a project kicked off through the console's interview proxy, then
// shown, given a voice, paused and resumed through its task-board proxy.
#include <gtest/gtest.h>

#include "shipped/console_steps.h"
#include "support/service_process.h"

namespace orvik::test {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;

// A whole interview, its kickoff and two steps of work, all through the
// console's commands; the project's id.
constexpr const char* kKickOff = R"JS(
  const call = (name, args) => window.__ORVIK_DESKHOST__.invoke(name, args);
  const iv = (method, path, body) => call('interview_api', body === undefined ? { method, path } : { method, path, body });
  const answers = ['做一个咖啡店的网站，可以在线点单', '店里的常客和店员', '早上上班前排队的时候', '现在都在店里排队口头点单',
    '先做点单和取餐提醒', '输入饮品和杯型，输出取餐号', '两个月内上线，预算五万', '不做会员积分', '能下单；能收到取餐提醒', '高峰期服务器扛不住'];
  const { session_id: session } = await iv('POST', '/session', { assistant_name: 'Velka' });
  for (const text of answers) await iv('POST', '/turn', { session_id: session, text });
  const { project } = await iv('POST', `/${session}/kickoff`);
  await call('cao_api', { path: `/projects/${project.id}/advance`, method: 'POST', body: { steps: 2 } });
  return project.id;)JS";

int column_count(PageDriver& page, const std::string& status) {
  return std::stoi(page.eval("return document.querySelector('[data-testid=cao-col-" + status + "] .cao-column-head .cao-faint').textContent;")
                       .get<std::string>());
}

TEST(TaskBoardTab, AProjectFromTheServiceShownGivenAVoicePausedAndResumed) {
  ServiceProcess service({"--board-step-ms", "0"});
  PageDriver page({.api_base = "http://127.0.0.1:" + std::to_string(service.port()), .env = {{"ORVIK_DESKTOP_TEST_KEY", kServiceKey}}});
  wait_until_ready(page);
  Result<json> project = page.try_eval(kKickOff, milliseconds(90000));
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
