// The interview tab at the smallest window in the real window, in the states
// the layout table cannot reach: an answer that fails because the interview
// service has gone, its error in the input bar. The page-side layout check
// (web/e2e/layoutProbe.js) finds nothing cut off, covered or broken over two
// lines, and the transcript keeps the room of a few bubbles.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "shipped/console_steps.h"
#include "support/interview_answers.h"
#include "support/service_process.h"
#include "support/settings_env.h"
#include "support/text_files.h"

namespace orvik::test {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;

const std::filesystem::path kE2e = std::filesystem::path(ORVIK_SOURCE_TREE) / "web" / "e2e";

// The faults the layout check finds, the transcript held to at least 160 px.
std::vector<std::string> layout_faults(PageDriver& page, const std::string& name) {
  const json options{{"least", json::array({{{"selector", "[data-testid=iv-transcript]"}, {"height", 160}}})}};
  json layout = page.eval("return await (" + read_text(kE2e / "layoutProbe.js") + ")(" + options.dump() + ");");
  page.screenshot(name);
  return layout["faults"].get<std::vector<std::string>>();
}

TEST(InterviewLayout, AtTheSmallestWindowAnAnswerThatFailsHasItsErrorAndRetryWithNothingCutOrBroken) {
  ServiceProcess service;
  PageDriver page({.api_base = "http://127.0.0.1:" + std::to_string(service.port()),
                   .env = {{"ORVIK_DESKTOP_TEST_KEY", kServiceKey}}});
  wait_until_ready(page);
  page.resize(1024, 700);
  open_tab(page, "需求访谈");
  page.click("[data-testid=iv-start]");
  page.wait_for(
      "document.querySelector('.iv-msg-ai') && document.querySelector('[data-testid=iv-status-chip]')?.textContent === "
      "'倾听中'",
      milliseconds(60000));
  EXPECT_EQ(layout_faults(page, "interview-1024x700-listening"), std::vector<std::string>{});

  // the service gone: the answer fails, and its error with the retry takes its room in the input bar
  service.terminate();
  page.type(".iv-input", kCoffeeShopAnswers[0]);
  page.click(".iv-send");
  page.wait_for("document.querySelector('.iv-inputbar .iv-alert-err')", milliseconds(40000));
  EXPECT_EQ(layout_faults(page, "interview-1024x700-error"), std::vector<std::string>{});
  page.expect_no_problems("while the answer failed");
}

}  // namespace
}  // namespace orvik::test
