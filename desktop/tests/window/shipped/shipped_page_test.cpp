// The shipped page in the real console window: how it boots in the desktop
// runtime, every tab, the diagnostic page, and that page problems are seen.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <thread>

#include "build_settings.h"
#include "shipped/console_steps.h"
#include "support/fake_backend.h"

namespace orvik::test {
namespace {

using nlohmann::json;

TEST(ShippedPage, BootsInTheDesktopRuntimeAndOpensEveryTab) {
  FakeBackend backend;
  PageDriver page({.api_base = backend.base_url()});
  wait_until_ready(page);
  // The version comes from its own call after the page is up: the badge is
  // read once a person could read it.
  page.wait_for("document.querySelector('[data-testid=orvd-version-badge]')?.innerText");
  json frame = page.eval(R"JS(
    const text = (selector) => document.querySelector(selector)?.textContent ?? null;
    return {
      runtime: document.querySelector('[data-testid=orvd-app]').classList.contains('runtime-deskhost'),
      badge: text('.orvd-runtime-deskhost'),
      tabs: [...document.querySelectorAll('.orvd-tabs [role=tab]')].map((tab) => tab.textContent),
      version: text('[data-testid=orvd-version-badge]'),
      banner: document.querySelector('[data-testid=orvd-preview-banner]') !== null,
    };)JS");
  EXPECT_EQ(frame["runtime"], true);
  EXPECT_EQ(frame["badge"], "桌面运行时");
  json labels = json::array();
  for (const TabName& tab : kTabs) labels.push_back(tab.label);
  EXPECT_EQ(frame["tabs"], labels);
  EXPECT_EQ(frame["version"], "v" ORVIK_APP_VERSION);
  EXPECT_EQ(frame["banner"], false) << "the browser-preview banner in the desktop runtime";
  EXPECT_EQ(page.eval("return (await window.__ORVIK_DESKHOST__.invoke('app_get_config', {})).apiBaseUrl;"),
            backend.base_url());
  page.screenshot("console");
  page.expect_no_problems("while starting");

  for (const TabName& tab : kTabs) {
    open_tab(page, tab.label);
    EXPECT_EQ(page.eval("return document.querySelector('.orvd-main').childElementCount;"), 1) << tab.label;
    page.screenshot("tab-" + std::string(tab.id));
    page.expect_no_problems("on " + std::string(tab.label));
  }
}

TEST(ShippedPage, DiagnosticPageWithTheDiagVariable) {
  PageDriver page({.env = {{"ORVIK_DESKTOP_DIAG", "1"}}});
  page.wait_for("document.querySelector('#diag-panel')");
  EXPECT_EQ(page.eval("return location.hash;"), "#diag");
  EXPECT_EQ(page.eval("return document.querySelector('[data-testid=orvd-app]');"), nullptr);
  EXPECT_NE(page.visible_text().find("__ORVIK_DESKHOST__: true"), std::string::npos);

  page.click("#diag-btn");
  page.wait_for("document.querySelector('#diag-click-count').textContent === '按钮点击: 1'");
  page.type("#diag-input", "输入abc");
  page.wait_for("document.querySelector('#diag-key-count').textContent === '输入字符: 5'");
  // The probe goes through the real bridge to the real settings command.
  page.click("#diag-ipc");
  page.wait_for("document.querySelector('#diag-log').textContent.includes('IPC run_detail')");
  std::string log = page.eval("return document.querySelector('#diag-log').textContent;").get<std::string>();
  EXPECT_NE(log.find("IPC app_get_config ✓ dataMode="), std::string::npos) << log;
  page.screenshot("diag");
  page.expect_no_problems();
}

// Polls the problem list until something arrives (the page reports through
// its event loop, after the script that caused it has answered).
std::vector<json> next_problems(PageDriver& page, Problems after = Problems::Clear) {
  for (int i = 0; i < 100; ++i) {
    std::vector<json> found = page.problems(after);
    if (!found.empty()) return found;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return {};
}

TEST(ShippedPage, PageProblemsAreReported) {
  PageDriver page;
  page.wait_for("document.querySelector('[data-testid=orvd-app]')");
  page.problems(Problems::Clear);

  struct Case {
    const char* name;
    const char* script;
    const char* kind;
    const char* text;
  };
  const Case cases[] = {
      {"uncaught error", "setTimeout(() => { throw new RangeError('thrown on purpose'); });", "error",
       "RangeError: thrown on purpose"},
      {"unhandled rejection", "Promise.reject(new Error('rejected on purpose'));", "unhandledrejection",
       "Error: rejected on purpose"},
      {"console.error", "console.error('logged on purpose', { step: 3 });", "console.error",
       "logged on purpose {\"step\":3}"},
      {"inline script under the page's policy",
       "const s = document.createElement('script'); s.textContent = 'window.ran = 1'; document.head.append(s);",
       "securitypolicyviolation", "script-src"},
  };
  for (const Case& c : cases) {
    page.eval(c.script);
    std::vector<json> found = next_problems(page);
    ASSERT_EQ(found.size(), 1u) << c.name << ": " << json(found).dump();
    EXPECT_EQ(found[0]["kind"], c.kind) << c.name;
    EXPECT_NE(found[0]["message"].get<std::string>().find(c.text), std::string::npos) << c.name << ": " << found[0];
    EXPECT_EQ(found[0]["page"], "orvik://localhost/index.html") << c.name;
  }

  // A script of the test's own that fails is its answer, not a page problem;
  // a promise it returns is awaited.
  Result<json> thrown = page.try_eval("throw new TypeError('bad step');");
  ASSERT_FALSE(thrown.ok());
  EXPECT_NE(thrown.error().find("bad step"), std::string::npos) << thrown.error();
  EXPECT_EQ(page.eval("return new Promise((done) => setTimeout(() => done({ later: 42 }), 20));"),
            json({{"later", 42}}));
  EXPECT_TRUE(page.problems().empty());

  // The check a test ends its steps with fails on it, naming it.
  page.eval("setTimeout(() => { throw new Error('seen by the check'); });");
  next_problems(page, Problems::Keep);
  EXPECT_NONFATAL_FAILURE(page.expect_no_problems("in the check"), "seen by the check");
  EXPECT_TRUE(page.problems().empty()) << "the check starts the list afresh";
}

}  // namespace
}  // namespace orvik::test
