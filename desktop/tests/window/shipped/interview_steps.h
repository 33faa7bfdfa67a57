#pragma once
// Steps the interview's window tests share: the console against the
// project's own interview service, an interview begun, an answer typed and
// its reply waited for, and what the tab shows of the interview.
#include <string>

#include "support/page_driver.h"
#include "support/pulse_server.h"
#include "support/service_process.h"

namespace orvik::test {

// The text of the input bar's notice, "" when there is none (a JavaScript expression).
inline constexpr const char* kNotice = "(document.querySelector('.iv-alert-note span')?.textContent ?? '')";
// The session status chip's text (a JavaScript expression).
inline constexpr const char* kStatus = "document.querySelector('[data-testid=iv-status-chip]').textContent";

// What the interview tab shows of the interview: every line said, the cards,
// the progress, the plan and the status (the body of a script).
inline constexpr const char* kShown = R"(
  return {
    users: [...document.querySelectorAll('.iv-msg-user')].map((m) => m.textContent),
    replies: [...document.querySelectorAll('.iv-msg-ai')].map((m) => m.textContent),
    cards: Object.fromEntries([...document.querySelectorAll('[data-testid=iv-cards] .iv-card')].map(
        (card) => [card.dataset.slot, card.querySelector('.iv-card-text')?.textContent ?? ''])),
    filled: document.querySelectorAll('[data-testid=iv-cards] .iv-card:not(.iv-card-empty)').length,
    progress: document.querySelector('[data-testid=iv-progress] .iv-progress-count')?.textContent ?? null,
    plan: document.querySelector('[data-testid=iv-plan]')?.textContent ?? null,
    status: document.querySelector('[data-testid=iv-status-chip]').textContent,
  };)";

// The console against the interview service, with the PulseServer as its
// sound when given, on `home` when given (a restart), else a fresh one.
ConsoleStart against(const ServiceProcess& service, const PulseServer* pulse = nullptr, const TempHome* home = nullptr);

// The console ready, the interview tab open and an interview begun: her
// greeting is in.
void begin_interview(PageDriver& page, PageDriver::Where where = PageDriver::Where::current());

// Until she has spoken and thought and listens (a reloaded page: until it is
// back in the interview).
void wait_until_listening(PageDriver& page, PageDriver::Where where = PageDriver::Where::current());

// Types into the input and sends; waits for the reply that follows.
void say(PageDriver& page, const std::string& text, int replies_before,
         PageDriver::Where where = PageDriver::Where::current());

}  // namespace orvik::test
