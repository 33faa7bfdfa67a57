/*
 * Drives the interview tab through its page elements; each step waits on what the page shows, so a
 * caller begins, says and waits for listening in turn.
 */
#include "shipped/interview_steps.h"

#include <chrono>

#include "shipped/console_steps.h"

namespace orvik::test {

using std::chrono::milliseconds;

// `home` is passed on as a pointer, so it must outlive the use of the returned start.
ConsoleStart against(const ServiceProcess& service, const PulseServer* pulse, const TempHome* home) {
  ConsoleStart start{.api_base = "http://127.0.0.1:" + std::to_string(service.port()),
                     .env = {{"ORVIK_DESKTOP_TEST_KEY", kServiceKey}},
                     .home = home};
  if (pulse) start.env["PULSE_SERVER"] = pulse->address();
  return start;
}

void begin_interview(PageDriver& page, PageDriver::Where where) {
  wait_until_ready(page, where);
  open_tab(page, "需求访谈", where);
  page.click("[data-testid=iv-start]", {}, where);
  // Exactly one bubble: an interview already holding replies would time out here. She may still be
  // speaking on return.
  page.wait_for("document.querySelectorAll('.iv-msg-ai').length === 1", milliseconds(30000), where);
}

void wait_until_listening(PageDriver& page, PageDriver::Where where) {
  page.wait_for(std::string(kStatus) + " === '倾听中'", milliseconds(60000), where);
}

void say(PageDriver& page, const std::string& text, int replies_before, PageDriver::Where where) {
  page.wait_for("!document.querySelector('.iv-send').disabled || document.querySelector('.iv-input').value === ''",
                PageDriver::kStep, where);
  page.type(".iv-input", text, where);
  page.click(".iv-send", {}, where);
  // The count includes her greeting: the first answer passes 1 and waits for a second bubble.
  // Leaving 思考中 is enough, so she may still be speaking.
  page.wait_for("document.querySelectorAll('.iv-msg-ai').length > " + std::to_string(replies_before) +
                    " && document.querySelector('[data-testid=iv-status-chip]').textContent !== '思考中'",
                milliseconds(40000), where);
}

}  // namespace orvik::test
