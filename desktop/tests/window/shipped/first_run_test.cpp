// The console the way a new user first meets it, in the real window: a fresh
// home with no API base of its own and no key, then against the project's
// interview service as scripts/start.sh --interview runs it (on [::1], the
// key in a file). Every tab that cannot reach its service says in Chinese
// what is missing and what to do next, the raw text under it, each once; no
// hint promises what does not work; each tab is kept as
// firstrun-<start>-<tab>.png.
#include <gtest/gtest.h>

#include "shipped/console_steps.h"
#include "support/private_display.h"
#include "support/service_process.h"
#include "support/settings_env.h"
#include "support/temp_dir.h"

namespace orvik::test {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;

// The sentence and the detail under it, once the tab has shown them.
json failure_shown(PageDriver& page, std::string_view where) {
  const std::string root = json(std::string(where)).dump();
  page.wait_for("document.querySelector(" + root + " + ' [data-testid=failure-say]')", milliseconds(30000));
  return page.eval("const root = document.querySelector(" + root + R"();
    return { say: root.querySelector('[data-testid=failure-say]').textContent,
             detail: root.querySelector('[data-testid=failure-detail]').textContent };)");
}

// No hint anywhere on the page may promise that a tab works without a key.
void expect_no_false_promise(PageDriver& page, std::string_view tab) {
  std::string text = page.visible_text();
  for (const char* promise : {"无需身份可直接使用", "无需 Key 即可用"})
    EXPECT_EQ(text.find(promise), std::string::npos) << tab << " promises \"" << promise << "\"";
}

// How often `part` stands in `text`.
std::size_t count_of(const std::string& text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// A failure's raw text on the tab's screen once, as the detail under its sentence.
void expect_code_once(PageDriver& page, std::string_view code, std::string_view tab) {
  EXPECT_EQ(count_of(page.visible_text(), code), 1u) << tab << " shows " << code << " other than once";
}

void expect_chinese_sentence(const json& shown, std::string_view tab) {
  std::string say = shown["say"];
  EXPECT_FALSE(say.empty()) << tab;
  for (const char* english : {"Couldn't", "Could not", "resolve", "HTTP 404"})
    EXPECT_EQ(say.find(english), std::string::npos) << tab << " says raw text: " << say;
}

TEST(FirstRun, AFreshHomeSaysOnEveryTabWhatIsMissingAndWhatToDo) {
  PageDriver page;
  wait_until_ready(page);

  open_tab(page, "神经星环");
  json neural = failure_shown(page, "[data-testid=neural-empty]");
  EXPECT_EQ(neural["say"],
            "神经星环快照要用设备 Key（cmdcenter 身份），本机还没有：不连服务也可以先切到「Mock」看演示；要看真实数据，"
            "到「桌面能力」页「云端orvik连接」粘贴设备 Key 并点「保存并测试」。");
  EXPECT_TRUE(
      neural["detail"].get<std::string>().starts_with("该模式下无可展示数据：PERMISSION_DENIED: 未配置 cmdcenter"))
      << neural;
  expect_no_false_promise(page, "神经星环");
  expect_code_once(page, "PERMISSION_DENIED", "神经星环");
  page.screenshot("firstrun-fresh-neural");

  open_tab(page, "能力编排");
  json studio = failure_shown(page, "[data-testid=studio-error]");
  EXPECT_TRUE(
      studio["say"].get<std::string>().starts_with("能力目录要用只读目录身份 capabilities_read，本机还没有这把 Key"))
      << studio;
  expect_code_once(page, "PERMISSION_DENIED", "能力编排");
  page.screenshot("firstrun-fresh-studio");

  open_tab(page, "桌面能力");
  page.wait_for("document.querySelector('[data-testid=orvd-identity-read-state]')");
  EXPECT_EQ(page.eval("return document.querySelector('[data-testid=orvd-identity-state]').textContent;"),
            "未配置设备身份（神经图/命令审批等受控功能需要）");
  expect_no_false_promise(page, "桌面能力");
  page.screenshot("firstrun-fresh-desktop");

  // the built-in base: no name resolves on a machine without the command center
  open_tab(page, "需求访谈");
  page.click("[data-testid=iv-start]");
  json interview = failure_shown(page, ".iv-inputbar [role=alert]");
  expect_chinese_sentence(interview, "需求访谈");
  EXPECT_NE(interview["detail"].get<std::string>().find("——可以重试，也可以直接重新打字。"), std::string::npos)
      << interview;
  expect_code_once(page, "Could not resolve host", "需求访谈");
  page.screenshot("firstrun-fresh-interview");

  open_tab(page, "CAO 任务");
  json board = failure_shown(page, "[data-testid=cao-error]");
  expect_chinese_sentence(board, "CAO 任务");
  EXPECT_TRUE(board["detail"].get<std::string>().starts_with("OFFLINE: ")) << board;
  std::string box = page.eval("return document.querySelector('[data-testid=cao-error]').textContent;");
  EXPECT_EQ(box.find("OFFLINE 属浏览器预览"), std::string::npos) << "the preview's excuse on the desktop: " << box;
  expect_code_once(page, "OFFLINE", "CAO 任务");
  page.screenshot("firstrun-fresh-cao");

  for (const TabName& tab : {kTabs[2], kTabs[4], kTabs[5]}) {
    open_tab(page, tab.label);
    expect_no_false_promise(page, tab.label);
    page.screenshot("firstrun-fresh-" + std::string(tab.id));
  }
  page.expect_no_problems("on a first run without a command center");
}

// The first thing a new user sees, on a small screen and a large one: a
// window that fits, and on the first view one sentence of what works without
// any service and what to do for real data, the raw code once beneath it and
// the chip naming the state alone.
TEST(FirstRun, TheFirstViewFitsTheScreenAndSaysOnceWhatWorksWithoutAService) {
  for (auto [width, height] : {std::pair{1024, 700}, std::pair{1920, 1080}}) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    SCOPED_TRACE(size + " screen");
    PrivateDisplay display(width, height);
    PageDriver page({.env = {{"DISPLAY", display.name()}}});
    wait_until_ready(page);
    json window = page.eval(
        "return { width: innerWidth, height: innerHeight, tab: document.querySelector('.orvd-tabs "
        "[aria-selected=true]').textContent };");
    EXPECT_LE(window["width"].get<int>(), width) << window;
    EXPECT_LE(window["height"].get<int>(), height) << window;
    EXPECT_EQ(window["tab"], "神经星环") << "the first view";

    json neural = failure_shown(page, "[data-testid=neural-empty]");
    EXPECT_TRUE(neural["say"].get<std::string>().find("不连服务也可以先切到「Mock」看演示") != std::string::npos)
        << neural;
    EXPECT_EQ(count_of(neural["say"], "。"), 1u) << "one sentence: " << neural;
    json said = page.eval(R"(
      return { chip: document.querySelector('[data-testid=neural-status]').textContent,
               parts: document.querySelectorAll('[data-testid=neural-empty] > *').length };)");
    EXPECT_EQ(said["chip"], "权限不足") << said;
    EXPECT_EQ(said["parts"], 2) << "the sentence and its detail, nothing more";
    std::string text = page.visible_text();
    EXPECT_EQ(count_of(text, "PERMISSION_DENIED"), 1u) << text;
    EXPECT_EQ(count_of(text, neural["say"].get<std::string>()), 1u) << text;
    page.screenshot("firstrun-first-view-" + size);
    page.expect_no_problems("on the first view at " + size);
  }
}

TEST(FirstRun, AgainstTheInterviewServiceAsStartShRunsIt) {
  ServiceProcess service({"--host", "::1"});
  TempDir keys("orvik-firstrun-keys");
  write_text(keys.path() / "interview-service.key", std::string(kServiceKey) + "\n");
  const std::string port = std::to_string(service.port());
  // as scripts/start.sh --interview starts it; the trusted port 8377 is another test's to hold
  PageDriver page({.env = {{"ORVIK_DESKTOP_API_BASE", "http://[::1]:" + port},
                           {"ORVIK_DESKTOP_KEY_FILE_CMDCENTER", (keys.path() / "interview-service.key").string()},
                           {"ORVIK_DESKTOP_ALLOWED_LOCAL_PORTS", port}}});
  wait_until_ready(page);

  // the interview service has no neural routes
  open_tab(page, "神经星环");
  json neural = failure_shown(page, "[data-testid=neural-empty]");
  EXPECT_TRUE(neural["say"].get<std::string>().starts_with(
      "服务地址上没有神经星环快照的接口（HTTP 404，它可能不是 orvik 指挥中心"))
      << neural;
  EXPECT_EQ(neural["detail"], "该模式下无可展示数据：OFFLINE: HTTP 404");
  page.screenshot("firstrun-interview-neural");

  // Mock at once: the first frame after the click shows nothing of the failed mode
  json first = page.eval(R"(
    [...document.querySelectorAll('.orvd-modebar button')].find((b) => b.textContent === 'Mock').click();
    await new Promise((r) => requestAnimationFrame(() => r()));
    return { chip: document.querySelector('.orvd-status-chip').textContent, body: document.querySelector('.orvd-neural').textContent };)");
  for (const char* old : {"OFFLINE", "断线", "该模式下无可展示数据"})
    EXPECT_EQ(first["chip"].get<std::string>().find(old) == std::string::npos &&
                  first["body"].get<std::string>().find(old) == std::string::npos,
              true)
        << old << " still shown: " << first;
  page.wait_for("document.querySelector('[data-testid=neural-status-demo]')", milliseconds(20000));
  page.click(".orvd-modebar button", "本地受控");

  // the device key is there, the studio's own key is not: both tabs say so
  open_tab(page, "能力编排");
  json studio = failure_shown(page, "[data-testid=studio-error]");
  EXPECT_NE(studio["say"].get<std::string>().find(
                "「桌面能力」页「云端orvik连接」保存的设备 Key 是 cmdcenter 身份，替代不了它"),
            std::string::npos)
      << studio;
  page.screenshot("firstrun-interview-studio");
  open_tab(page, "桌面能力");
  page.wait_for("document.querySelector('[data-testid=orvd-identity-read-state]')");
  EXPECT_EQ(page.eval("return document.querySelector('[data-testid=orvd-identity-state]').textContent;"),
            "✅ 已配置设备身份");
  EXPECT_TRUE(page.eval("return document.querySelector('[data-testid=orvd-identity-read-state]').textContent;")
                  .get<std::string>()
                  .starts_with("能力目录身份（capabilities_read）：未配置——「能力编排」的目录与计划预览要用它"));
  page.screenshot("firstrun-interview-desktop");

  // the tabs the service serves work
  open_tab(page, "CAO 任务");
  page.wait_for("document.querySelector('[data-testid=cao-empty]')", milliseconds(20000));
  EXPECT_EQ(page.eval("return document.querySelector('[data-testid=cao-error]');"), nullptr);
  page.screenshot("firstrun-interview-cao");
  page.expect_no_problems("against the interview service");
}

}  // namespace
}  // namespace orvik::test
