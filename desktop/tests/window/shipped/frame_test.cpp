// The frame around the tabs in the real window: it stays put while a tab
// scrolls inside its own area, and its tab row is one row that does not move
// when the badges beside it change.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "shipped/console_steps.h"
#include "shipped/layout_table.h"
#include "support/agent_ports_lock.h"

namespace orvik::test {
namespace {

using nlohmann::json;

// How far the document reaches and scrolls, and where the header and the footer stand.
constexpr const char* kFrame = R"(
  const doc = document.scrollingElement;
  scrollTo(100000, 100000);
  const scrolled = [scrollX, scrollY];
  scrollTo(0, 0);
  return {
    reaches: [doc.scrollWidth, doc.scrollHeight],
    scrolled,
    header: Math.round(document.querySelector('.orvd-top').getBoundingClientRect().top),
    footer: Math.round(document.querySelector('.orvd-foot').getBoundingClientRect().bottom),
  };)";

TEST(Frame, StaysPutInEveryTabWhileTheTabScrollsInsideItsOwnArea) {
  const json table = layout_table();
  DemoConsole console;
  PageDriver& page = console.page;
  for (const auto& [width, height] : {std::pair{1024, 700}, std::pair{1920, 1080}}) {
    page.resize(width, height);
    const json still = {{"reaches", {width, height}}, {"scrolled", {0, 0}}, {"header", 0}, {"footer", height}};
    for (const json& entry : table["tabs"]) {
      // each entry where the table measures it: its steps are a person's at those sizes
      const json& sizes = sizes_of(table, entry);
      const json size = {{"width", width}, {"height", height}};
      if (std::find(sizes.begin(), sizes.end(), size) == sizes.end()) continue;
      std::optional<AgentPortsLock> ports;
      if (entry["id"] == "localorvik") ports.emplace();
      open_entry(page, entry);
      EXPECT_EQ(page.eval(kFrame), still) << entry["id"].get<std::string>() << " at " << width << " × " << height;
    }
    page.screenshot("frame-studio-plan-" + std::to_string(width) + "x" + std::to_string(height));
  }
  page.expect_no_problems("while going through the tabs");
}

// Every tab button's box, and where the main area starts.
constexpr const char* kTabRow = R"(
  const box = (el) => { const r = el.getBoundingClientRect(); return [Math.round(r.x), Math.round(r.y), Math.round(r.width), Math.round(r.height)]; };
  return { tabs: [...document.querySelectorAll('.orvd-tabs [role=tab]')].map(box), main: box(document.querySelector('.orvd-main'))[1] };)";

TEST(Frame, TheTabRowIsOneRowAtEveryWidthAndStaysPutWhenTheDataModeChanges) {
  struct Mode {
    const char* button;  // in the neural tab's mode bar
    const char* badge;   // the mode badge beside the tabs
  };
  const Mode modes[] = {
      {"Mock", "Mock 演示"}, {"回放", "回放"}, {"本地受控", "本地受控接口"}, {"远程生产", "远程生产接口"}};
  PageDriver page;
  wait_until_ready(page);
  open_tab(page, "神经星环");
  for (int width : {1024, 1100, 1279, 1280, 1440, 1920}) {
    page.resize(width, 800);
    std::optional<json> first;
    for (const Mode& mode : modes) {
      SCOPED_TRACE(std::to_string(width) + " px wide, " + mode.badge);
      page.click(".orvd-modebar button", mode.button);
      page.wait_for("document.querySelector('[data-testid=data-mode-badge]').textContent === " +
                    json(mode.badge).dump());
      const json row = page.eval(kTabRow);
      ASSERT_EQ(row["tabs"].size(), kTabs.size());
      for (const json& tab : row["tabs"]) EXPECT_EQ(tab[1], row["tabs"][0][1]) << "a tab off the row: " << row.dump();
      if (first)
        EXPECT_EQ(row, *first) << "the tabs moved";
      else
        first = row;
    }
    page.screenshot("frame-tab-row-" + std::to_string(width));
  }
  page.expect_no_problems("while changing the data mode");
}

}  // namespace
}  // namespace orvik::test
