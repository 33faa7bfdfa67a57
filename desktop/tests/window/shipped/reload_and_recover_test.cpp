// F5 on every tab and a killed web process on every tab: the console comes
// back to the tab the person was on, in the data mode they chose, without the
// start-up splash, which only a new start of the console shows.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <functional>
#include <string>

#include "shipped/console_steps.h"

namespace orvik::test {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;

// What the person sees of the frame the moment it is up: the splash comes
// with the frame's first drawing and stays for seconds.
json frame_shown(PageDriver& page) {
  return page.eval(R"JS(
    return {
      tab: document.querySelector('.orvd-tabs [aria-selected=true]')?.textContent,
      mode: document.querySelector('[data-testid=data-mode-badge]')?.textContent,
      splash: document.querySelector('[data-testid=orvd-splash]') !== null,
      restartNote: document.querySelector('[data-testid=orvd-restart-note]') !== null,
    };)JS");
}

TEST(ReloadAndRecover, EveryTabComesBackInItsDataModeWithoutTheSplash) {
  PageDriver page;
  page.wait_for("document.querySelector('[data-testid=orvd-app]')");
  EXPECT_EQ(frame_shown(page)["splash"], true) << "a new start of the console shows the splash";
  wait_until_ready(page);
  // A demo mode, not the one a fresh home starts in, and no backend needed.
  open_tab(page, "神经星环");
  page.click(".orvd-modebar button", "回放");
  page.wait_for("document.querySelector('[data-testid=data-mode-badge]')?.textContent === '回放'");

  struct Way {
    const char* name;
    std::function<void()> go;
    bool told;  // the restart notice shows
  };
  const Way ways[] = {
      {"F5", [&page] { page.press_key("F5"); }, false},
      {"a killed web process",
       [&page] {
         std::vector<pid_t> running = web_processes(page.process().pid());
         ASSERT_EQ(running.size(), 1u) << "the console's web process";
         ASSERT_EQ(::kill(running[0], SIGKILL), 0);
       },
       true},
  };
  for (const TabName& tab : kTabs) {
    open_tab(page, tab.label);
    // A page reloaded while its avatar loads logs, on its way out, each of
    // the model's textures as not loaded: noise of a page no one sees. So
    // the avatar is in before each reload, and before the next tab's.
    const auto avatar_in = [&page, &tab] {
      if (tab.id == "interview")
        page.wait_for("document.querySelector('[data-testid=iv-stage]:not([data-stage=loading])')");
    };
    for (const Way& way : ways) {
      SCOPED_TRACE(std::string(tab.label) + " after " + way.name);
      avatar_in();
      page.eval("window.__beforeReload = true;");
      way.go();
      page.wait_for("window.__beforeReload === undefined && document.querySelector('[data-testid=orvd-app]')",
                    milliseconds(30000));
      EXPECT_EQ(frame_shown(page),
                json({{"tab", tab.label}, {"mode", "回放"}, {"splash", false}, {"restartNote", way.told}}));
    }
    avatar_in();
    page.screenshot("reload-and-recover-" + std::string(tab.id));
    // The page's own report of the web process it lost; nothing else.
    for (const json& problem : page.problems(Problems::Clear))
      EXPECT_EQ(problem.value("message", ""), "the page's web process crashed") << tab.label << ": " << problem;
  }
}

}  // namespace
}  // namespace orvik::test
