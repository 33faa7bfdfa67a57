// Every tab at rest in the real window, drawn by WebKitGTK in software as on
// a machine without a GPU: once what ends by itself has ended, no CSS
// animation runs and the page asks for no animation frame, the interview's
// avatar standing still while nobody speaks. The same probe and table as the
// browser check resting (web/e2e/restProbe.js, web/e2e/restingTabs.json).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "shipped/console_steps.h"
#include "shipped/layout_table.h"
#include "support/agent_ports_lock.h"
#include "support/text_files.h"

namespace orvik::test {
namespace {

using nlohmann::json;

const std::filesystem::path kE2e = std::filesystem::path(ORVIK_SOURCE_TREE) / "web" / "e2e";

TEST(Resting, ATabAtRestRunsNoAnimationAndAsksForNoFrame) {
  const json table = json::parse(read_text(kE2e / "restingTabs.json"));
  const std::string probe = "return await (" + read_text(kE2e / "restProbe.js") + ")({});";
  // nobody else's local agent on its ports while its tab is shown
  AgentPortsLock ports;
  DemoConsole console;
  PageDriver& page = console.page;

  for (const json& tab : table["tabs"]) {
    const std::string label = tab["label"];
    open_tab(page, label);
    page.wait_for("document.querySelector(" + json(tab["ready"]).dump() + ")", std::chrono::seconds(60));
    json rest = page.eval(probe);
    EXPECT_EQ(rest["animations"], json::array()) << label << ": animations running at rest";
    EXPECT_LE(rest["frames"].get<double>(), tab["mostPerSecond"].get<double>() * rest["seconds"].get<double>())
        << label << ": animation frames asked for at rest: " << rest.dump();
  }
  page.expect_no_problems("while the tabs rest");
}

}  // namespace
}  // namespace orvik::test
