/*
 * Puts a project on the board by script and reads the rendered board back. The project is made
 * through the page's host bridge, one request after another, and the returned id is what later
 * requests name it by. The other helpers look at the board's elements, so its tab must be open
 * before they are called.
 */
#include "shipped/task_board_steps.h"

#include <string>

#include "support/interview_answers.h"

namespace orvik::test {

Result<nlohmann::json> kick_off_project(PageDriver& page) {
  const std::string script = "const answers = " + nlohmann::json(kCoffeeShopAnswers).dump() + ";" + R"JS(
    const call = (name, args) => window.__ORVIK_DESKHOST__.invoke(name, args);
    const iv = (method, path, body) => call('interview_api', body === undefined ? { method, path } : { method, path, body });
    const { session_id: session } = await iv('POST', '/session', { assistant_name: 'Velka' });
    for (const text of answers) await iv('POST', '/turn', { session_id: session, text });
    const { project } = await iv('POST', `/${session}/kickoff`);
    await call('cao_api', { path: `/projects/${project.id}/advance`, method: 'POST', body: { steps: 2 } });
    return project.id;)JS";
  // One turn per answer, the kickoff and the advance share this single 90 s limit; a failure is
  // returned for the caller to assert on, not thrown.
  return page.try_eval(script, std::chrono::milliseconds(90000));
}

int column_count(PageDriver& page, std::string_view status) {
  return std::stoi(page.eval("return document.querySelector('[data-testid=cao-col-" + std::string(status) +
                             "] .cao-column-head .cao-faint').textContent;")
                       .get<std::string>());
}

std::string open_delivered_file(PageDriver& page, int seq, int index) {
  const std::string link = "[data-testid=cao-file-" + std::to_string(seq) + "-" + std::to_string(index) + "]";
  page.wait_for("document.querySelector('" + link + "')", std::chrono::milliseconds(15000));
  page.click(link);
  page.wait_for("document.querySelector('[data-testid=cao-file-view]')");
  return page.eval("return document.querySelector('" + link + "').textContent;").get<std::string>();
}

}  // namespace orvik::test
