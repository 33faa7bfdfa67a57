/*
 * Plays the user's part on the agent tab and sets up or finds the agent processes around it. The
 * page steps click, then wait for an element or text that shows the click took effect, so they can
 * be called one after another. Both run helpers start from hand_over, which stops at the approval;
 * one approves there, the other kills. The tab has to have a ready agent before a goal is handed
 * over.
 */
#include "shipped/local_agent_steps.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "core/env.h"
#include "sidecar/agent_probe.h"
#include "support/agent_processes.h"

namespace orvik::test {

using std::chrono::milliseconds;

namespace {

constexpr milliseconds kStart{40000};
// Bounds each wait separately, not the whole run.
constexpr milliseconds kRun{30000};
// the evolution log loads on the next readiness round (every 5 s)
constexpr milliseconds kPollRound{12000};

void hand_over(PageDriver& page, std::string_view goal) {
  page.type("[data-testid=lorv-goal]", goal);
  page.click("[data-testid=lorv-submit]");
  page.wait_for("document.querySelector('[data-testid=lorv-approve]')", kRun);
}

}  // namespace

// The caller owns the returned process and has to keep it for as long as the agent should hold the
// port. Failures throw, as there is no process to return.
ChildProcess someone_elses_agent(const std::filesystem::path& tmp) {
  ChildProcess::Spec spec;
  spec.program = ORVIK_AGENT_PATH;
  spec.environment = ChildEnvironment::current()
                         .set("YASKEL_PORT", std::to_string(kAgentFirstPort))
                         .set("YASKEL_LOCAL_TOKEN", "0123456789abcdef0123456789abcdef")
                         .set("TMPDIR", tmp.string())
                         .entries();
  spec.descriptors = {{1}, {2}};
  auto started = ChildProcess::start(spec);
  if (!started) throw std::runtime_error("someone else's agent did not start: " + started.error());
  // bounded for a loaded machine
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // An empty port compares unequal too, so the loop polls every 50 ms until the agent answers; a
  // process that has ended fails at once instead of using up the 20 seconds.
  while (find_sidecar_port() != kAgentFirstPort) {
    if (started->ended() || std::chrono::steady_clock::now() > deadline)
      throw std::runtime_error("someone else's agent does not answer on its port");
    std::this_thread::sleep_for(milliseconds(50));
  }
  return std::move(started).value();
}

// Goes by the executable's file name behind /proc. A child whose link can't be read, for instance
// because it has just exited, is skipped without throwing.
pid_t agent_of(AppProcess& console) {
  for (const ProcessInfo& child : children_of(console.pid())) {
    std::error_code failed;
    auto program = std::filesystem::read_symlink("/proc/" + std::to_string(child.pid) + "/exe", failed);
    if (!failed && program.filename() == "yaskel_server") return child.pid;
  }
  return -1;
}

void start_agent_from_tab(PageDriver& page) {
  page.wait_for("document.querySelector('[data-testid=lorv-start-sidecar]')");
  page.click("[data-testid=lorv-start-sidecar]");
  page.wait_for("document.querySelector('[data-testid=lorv-ready]')", kStart);
}

void run_plan_to_the_end(PageDriver& page, std::string_view goal) {
  hand_over(page, goal);
  page.click("[data-testid=lorv-approve]");
  page.wait_for("document.querySelector('[data-testid=lorv-nowdoing]')?.textContent === '✅ 任务全部完成'", kRun);
  // Read once without waiting, because the finished text is already up by now.
  EXPECT_EQ(page.eval("return document.querySelector('[data-testid=lorv-progress]').textContent;"), "进度：3 / 3 步");
  page.wait_for("document.querySelector('.lorv-chip-total')", kPollRound);
}

void run_plan_and_kill(PageDriver& page, std::string_view goal) {
  hand_over(page, goal);
  page.click("[data-testid=lorv-kill]");
  page.wait_for("document.querySelector('[data-testid=lorv-nowdoing]')?.textContent === '■ 已中止'", kRun);
  EXPECT_NE(page.visible_text().find("run.killed"), std::string::npos) << "the timeline's stop event";
}

// The toggle is clicked only while the panel's body is absent, so a panel that is already open is
// left alone. The save dialog is left to the caller.
void download_first_artifact(PageDriver& page) {
  if (page.eval("return !document.querySelector('[data-testid=lorv-caps-body]');") == true)
    page.click("[data-testid=lorv-caps-toggle]");
  page.click("[data-testid=lorv-caps-artifacts]");
  page.click("[data-testid=lorv-caps-section] .lorv-chip-btn", "下载");
}

}  // namespace orvik::test
