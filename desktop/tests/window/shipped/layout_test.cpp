// Every tab at every window size in the real window: the page-side layout
// check the browser check tab-layout runs in Chromium (web/e2e/layoutProbe.js
// over the tabs and sizes of web/e2e/layoutTabs.json), here in WebKitGTK,
// with the console's demo data and a project on the interview service's
// board. Each size's screenshot and measured layout stay in
// web/test-results/window/layout-<tab>-<size>.{png,json} for the comparison
// with Chromium's (web/e2e/engines.mjs).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>

#include "shipped/layout_table.h"
#include "support/agent_ports_lock.h"
#include "support/settings_env.h"

namespace orvik::test {
namespace {

using nlohmann::json;

const std::filesystem::path kE2e = std::filesystem::path(ORVIK_SOURCE_TREE) / "web" / "e2e";

TEST(Layout, EveryTabAtEveryWindowSizeHasNothingCutOffOverlappingSquashedThemedOrWithoutAGlyph) {
  const json table = layout_table();
  const std::string probe = read_text(kE2e / "layoutProbe.js");
  DemoConsole console;
  PageDriver& page = console.page;

  for (const json& tab : table["tabs"]) {
    // nobody else's local agent on its ports while its tab is measured
    std::optional<AgentPortsLock> ports;
    if (tab["id"] == "localorvik") ports.emplace();
    open_entry(page, tab);
    for (const json& size : sizes_of(table, tab)) {
      const std::string name = "layout-" + size_name(tab, size);
      page.resize(size["width"], size["height"]);
      const json options{{"least", tab.value("least", json::array())}};
      json layout = page.eval("return await (" + probe + ")(" + options.dump() + ");");
      write_text(window_results() / (name + ".json"), layout.dump(1));
      page.screenshot(name);
      for (const json& fault : layout["faults"]) ADD_FAILURE() << name << ": " << fault.get<std::string>();
    }
    // what it hovered is left for the frame's title, as the browser check moves its pointer away
    const json steps = tab.value("steps", json::array());
    if (std::any_of(steps.begin(), steps.end(), [](const json& step) { return step.contains("hover"); }))
      page.hover("h1");
  }
  page.expect_no_problems("while going through the tabs");
}

}  // namespace
}  // namespace orvik::test
