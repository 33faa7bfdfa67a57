// Every tab at every window size in the real window: the page-side layout
// check the browser check tab-layout runs in Chromium (web/e2e/layoutProbe.js
// over the tabs and sizes of web/e2e/layoutTabs.json), here in WebKitGTK,
// with the console's demo data and a project on the interview service's
// board. Each size's screenshot and measured layout stay in
// web/test-results/window/layout-<tab>-<size>.{png,json} for the comparison
// with Chromium's (web/e2e/engines.mjs).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "shipped/console_steps.h"
#include "shipped/task_board_steps.h"
#include "support/agent_ports_lock.h"
#include "support/service_process.h"
#include "support/settings_env.h"

namespace orvik::test {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;

const std::filesystem::path kE2e = std::filesystem::path(ORVIK_SOURCE_TREE) / "web" / "e2e";

TEST(Layout, EveryTabAtEveryWindowSizeHasNothingCutOffOverlappingSquashedThemedOrWithoutAGlyph) {
  const json table = json::parse(read_text(kE2e / "layoutTabs.json"));
  const std::string probe = "return await (" + read_text(kE2e / "layoutProbe.js") + ")({});";
  ServiceProcess service({"--board-step-ms", "0"});
  PageDriver page({.api_base = "http://127.0.0.1:" + std::to_string(service.port()),
                   .env = {{"ORVIK_DESKTOP_TEST_KEY", kServiceKey}}});
  wait_until_ready(page);
  Result<json> project = kick_off_project(page);
  ASSERT_TRUE(project.ok()) << project.error();
  page.eval("await window.__ORVIK_DESKHOST__.invoke('app_set_config', { patch: { dataMode: 'mock' } });");
  page.reload();
  wait_until_ready(page);

  for (const json& tab : table["tabs"]) {
    const std::string id = tab["id"];
    // nobody else's local agent on its ports while its tab is measured
    std::optional<AgentPortsLock> ports;
    if (id == "localorvik") ports.emplace();
    open_tab(page, tab["label"].get<std::string>());
    if (tab.contains("press")) page.click(tab["press"]["selector"].get<std::string>(), tab["press"].value("text", ""));
    page.wait_for(tab["ready"].get<std::string>(), milliseconds(30000));
    for (const json& size : tab.value("sizes", table["sizes"])) {
      const int width = size["width"];
      const int height = size["height"];
      const std::string name = "layout-" + id + "-" + std::to_string(width) + "x" + std::to_string(height);
      page.resize(width, height);
      json layout = page.eval(probe);
      write_text(window_results() / (name + ".json"), layout.dump(1));
      page.screenshot(name);
      for (const json& fault : layout["faults"]) ADD_FAILURE() << name << ": " << fault.get<std::string>();
    }
  }
  page.expect_no_problems("while going through the tabs");
}

}  // namespace
}  // namespace orvik::test
