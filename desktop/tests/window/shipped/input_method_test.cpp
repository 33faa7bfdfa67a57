// What a person types into the page goes through an input method, and the
// window keeps showing the page meanwhile. For Chinese, Japanese, Korean and
// Thai locales GTK picks the X input method (XIM), which works on an X
// window of its own: given the web view's, it made that one a window of the
// X server's, which then covered the view, and the screen kept the frame it
// last had while the page went on behind it (under zh_CN.UTF-8: the greeting
// stopped mid-caption on the screen, and clicks, typing, F5 and resizing
// seemed to do nothing).
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "shipped/console_steps.h"
#include "support/private_display.h"
#include "support/service_process.h"
#include "support/x_window_class.h"

namespace orvik::test {
namespace {

using nlohmann::json;
using Colour = std::array<int, 3>;

std::string css(const Colour& c) {
  return "rgb(" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " + std::to_string(c[2]) + ")";
}

bool near(const Colour& a, const Colour& b) {
  for (int i = 0; i < 3; ++i)
    if (std::abs(a[i] - b[i]) > 2) return false;
  return true;
}

// The page covered by one colour, drawn; then until the screen shows it at
// the window's centre.
void expect_screen_shows(PageDriver& page, const std::string& display, const Colour& colour,
                         PageDriver::Where where = PageDriver::Where::current()) {
  page.eval(R"(
    const cover = document.getElementById('screen-probe') ?? document.body.appendChild(document.createElement('div'));
    cover.id = 'screen-probe';
    cover.style.cssText = 'position: fixed; inset: 0; z-index: 2147483647; pointer-events: none; background: )" +
                css(colour) + R"(';
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));)",
            where);
  const auto deadline = std::chrono::steady_clock::now() + PageDriver::kStep;
  std::optional<Colour> seen;
  while ((seen = colour_at_window_centre(display, page.process().pid())), !seen || !near(*seen, colour)) {
    if (std::chrono::steady_clock::now() >= deadline) {
      ADD_FAILURE_AT(where.file_name(), where.line())
          << "the page is " << css(colour) << " but the screen shows " << (seen ? css(*seen) : "no window");
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

TEST(InputMethod, TheScreenFollowsThePageWhileAPersonTypesAnAnswerDuringTheGreeting) {
  struct Case {
    const char* module;             // GTK_IM_MODULE
    std::vector<const char*> keys;  // pressed in turn, in GTK's accelerator form, after an "x"
    const char* typed;              // what the answer field then holds
  };
  const Case cases[] = {
      // GTK's own: a dead key and a letter composed into one
      {"gtk-im-context-simple", {"dead_acute", "e"}, "xé"},
      // what GTK picks for zh_CN.UTF-8 (ja, ko and th too)
      {"xim", {"a"}, "xa"},
  };
  ServiceProcess service;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.module);
    PrivateDisplay display(1600, 1000);
    PageDriver page(
        {.api_base = "http://127.0.0.1:" + std::to_string(service.port()),
         .env = {{"ORVIK_DESKTOP_TEST_KEY", kServiceKey}, {"DISPLAY", display.name()}, {"GTK_IM_MODULE", c.module}}});
    wait_until_ready(page);
    open_tab(page, "需求访谈");
    page.click("[data-testid=iv-start]");
    page.wait_for("document.querySelectorAll('.iv-msg-ai').length === 1");
    expect_screen_shows(page, display.name(), {200, 40, 40});
    page.eval("document.getElementById('screen-probe').remove();");

    // into the answer field while she speaks, as a person clicks and types
    page.press(".iv-input");
    page.release(".iv-input");
    // a first letter shows the field has the keyboard, and its input method its focus
    page.press_key("x");
    page.wait_for("document.querySelector('.iv-input').value === 'x'");
    for (const char* key : c.keys) page.press_key(key);
    page.wait_for("document.querySelector('.iv-input').value === " + json(c.typed).dump());
    expect_screen_shows(page, display.name(), {40, 160, 60});
    page.eval("document.getElementById('screen-probe').remove();");
    page.screenshot(std::string("input-method-") + c.module);
    page.expect_no_problems("while typing through the input method");
  }
}

}  // namespace
}  // namespace orvik::test
