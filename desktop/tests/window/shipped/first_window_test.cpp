// The first window on screens of their own: as large as wanted (1440 × 900)
// where the screen has room, never larger than the work area where it has
// not; and of the class its desktop entry names, so docks group it there.
#include <gtest/gtest.h>

#include "shipped/console_steps.h"
#include "build_settings.h"
#include "support/private_display.h"
#include "support/x_window_class.h"

namespace orvik::test {
namespace {

using nlohmann::json;

TEST(FirstWindow, FitsTheScreensWorkAreaAndIsAsLargeAsWantedWhereThereIsRoom) {
  struct Case {
    int screen_width;
    int screen_height;
    json inner;  // the page's window, innerWidth × innerHeight
  };
  const Case cases[] = {
      {1024, 700, json::array({1024, 700})},
      {1920, 1200, json::array({1440, 900})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.screen_width) + "x" + std::to_string(c.screen_height) + " screen");
    PrivateDisplay display(c.screen_width, c.screen_height);
    PageDriver page({.env = {{"DISPLAY", display.name()}}});
    page.wait_for("document.querySelector('[data-testid=orvd-app]')");
    EXPECT_EQ(page.eval("return [innerWidth, innerHeight];"), c.inner);
    page.screenshot("first-window-" + std::to_string(c.screen_width) + "x" + std::to_string(c.screen_height));
  }
}

TEST(FirstWindow, IsOfTheApplicationsOwnClass) {
  PrivateDisplay display(1600, 1000);
  PageDriver page({.env = {{"DISPLAY", display.name()}}});
  page.wait_for("document.querySelector('[data-testid=orvd-app]')");
  const std::pair<std::string, std::string> own{ORVIK_APP_IDENTIFIER, ORVIK_APP_IDENTIFIER};
  EXPECT_EQ(window_classes(display.name(), page.process().pid()),
            (std::vector<std::pair<std::string, std::string>>{own}));
}

}  // namespace
}  // namespace orvik::test
