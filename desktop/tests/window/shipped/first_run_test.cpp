// The console the way a new user first meets it, in the real window: a fresh
// home with no API base of its own and no key, then against the project's
// interview service as scripts/start.sh --interview runs it (on [::1], the
// key in a file). Every tab that cannot reach its service says once, in
// Chinese, what is missing and what to do next, the raw text behind 详情; no
// hint promises what does not work; the settings name the base for what it
// is; each tab is kept as firstrun-<start>-<tab>.png.
#include <gtest/gtest.h>

#include "shipped/console_steps.h"
#include "shipped/start_sh.h"
#include "support/private_display.h"
#include "support/service_process.h"
#include "support/settings_env.h"

namespace orvik::test {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;

// The sentence and the raw text behind it, once the tab has shown them.
json failure_shown(PageDriver& page, std::string_view where) {
  const std::string root = json(std::string(where)).dump();
  page.wait_for("document.querySelector(" + root + " + ' [data-testid=failure-say]')", milliseconds(30000));
  return page.eval("const root = document.querySelector(" + root + R"();
    const detail = root.querySelector('[data-testid=failure-detail]');
    return { say: root.querySelector('[data-testid=failure-say]').textContent, detail: detail.textContent,
             hidden: detail.hidden };)");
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

// A failure's raw text is not on the screen until the person opens 详情 under
// the sentence in `where`; then it is, once.
void expect_code_behind_details(PageDriver& page, std::string_view where, std::string_view code, std::string_view tab) {
  EXPECT_EQ(count_of(page.visible_text(), code), 0u) << tab << " shows " << code << " before it is asked for";
  const std::string toggle = std::string(where) + " [data-testid=failure-toggle]";
  page.click(toggle, "详情");
  EXPECT_EQ(count_of(page.visible_text(), code), 1u) << tab << " shows " << code << " other than once";
  page.click(toggle, "收起详情");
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
            "到「桌面能力」页「服务连接」粘贴设备 Key 并点「保存并测试」。");
  EXPECT_TRUE(
      neural["detail"].get<std::string>().starts_with("该模式下无可展示数据：PERMISSION_DENIED: 未配置 cmdcenter"))
      << neural;
  expect_no_false_promise(page, "神经星环");
  expect_code_behind_details(page, "[data-testid=neural-empty]", "PERMISSION_DENIED", "神经星环");
  page.screenshot("firstrun-fresh-neural");

  open_tab(page, "能力编排");
  json studio = failure_shown(page, "[data-testid=studio-error]");
  EXPECT_TRUE(
      studio["say"].get<std::string>().starts_with("能力目录要用只读目录身份 capabilities_read，本机还没有这把 Key"))
      << studio;
  expect_code_behind_details(page, "[data-testid=studio-error]", "PERMISSION_DENIED", "能力编排");
  page.screenshot("firstrun-fresh-studio");

  open_tab(page, "桌面能力");
  page.wait_for("document.querySelector('[data-testid=orvd-identity-read-state]')");
  EXPECT_EQ(page.eval("return document.querySelector('[data-testid=orvd-identity-state]').textContent;"),
            "未配置设备身份（神经图/命令审批等受控功能需要）");
  // the built-in base named for what it is
  const std::string builtin =
      page.eval("return new URL(document.querySelector('[data-testid=orvd-api-base]').value).origin;");
  EXPECT_EQ(page.wait_for("document.querySelector('[data-testid=orvd-api-base-kind]')?.textContent"),
            "服务地址指向云端 " + builtin);
  expect_no_false_promise(page, "桌面能力");
  page.screenshot("firstrun-fresh-desktop");

  // the built-in base: no name resolves on a machine without the command center
  open_tab(page, "需求访谈");
  page.click("[data-testid=iv-start]");
  json interview = failure_shown(page, ".iv-inputbar [role=alert]");
  expect_chinese_sentence(interview, "需求访谈");
  EXPECT_TRUE(interview["detail"].get<std::string>().starts_with("OFFLINE: ")) << interview;
  expect_code_behind_details(page, ".iv-inputbar [role=alert]", "Could not resolve host", "需求访谈");
  page.screenshot("firstrun-fresh-interview");

  open_tab(page, "CAO 任务");
  json board = failure_shown(page, "[data-testid=cao-error]");
  expect_chinese_sentence(board, "CAO 任务");
  EXPECT_TRUE(board["detail"].get<std::string>().starts_with("OFFLINE: ")) << board;
  std::string box = page.eval("return document.querySelector('[data-testid=cao-error]').textContent;");
  EXPECT_EQ(box.find("OFFLINE 属浏览器预览"), std::string::npos) << "the preview's excuse on the desktop: " << box;
  expect_code_behind_details(page, "[data-testid=cao-error]", "OFFLINE", "CAO 任务");
  page.screenshot("firstrun-fresh-cao");

  for (const TabName& tab : {kTabs[2], kTabs[4], kTabs[5]}) {
    open_tab(page, tab.label);
    expect_no_false_promise(page, tab.label);
    page.screenshot("firstrun-fresh-" + std::string(tab.id));
  }
  page.expect_no_problems("on a first run without a command center");
}

// The first thing a new user sees, on a small screen and a large one, in a
// fresh home and against the interview service as scripts/start.sh
// --interview runs it: a window that fits, and on the first view one sentence
// in Chinese of what works without a service and what to do for real data,
// said once: the raw text waits behind 详情, the chip names the state alone.
TEST(FirstRun, TheFirstViewFitsTheScreenAndSaysOnceWhatWorksWithoutAService) {
  ServiceProcess service({"--host", "::1"});
  StartShKey key;
  struct Start {
    const char* name;
    ConsoleStart start;
    const char* way;   // what works without a service, in the sentence
    const char* code;  // the raw text's code
    const char* chip;
  };
  const Start starts[] = {
      {"fresh", {}, "不连服务也可以先切到「Mock」看演示", "PERMISSION_DENIED", "权限不足"},
      {"interview", as_start_sh_starts(service.port(), key), "或切到「Mock」看演示", "OFFLINE", "断线（不降级 Mock）"},
  };
  for (const Start& start : starts) {
    for (auto [width, height] : {std::pair{1024, 700}, std::pair{1920, 1080}}) {
      const std::string size = std::to_string(width) + "x" + std::to_string(height);
      SCOPED_TRACE(std::string(start.name) + " start, " + size + " screen");
      PrivateDisplay display(width, height);
      ConsoleStart console = start.start;
      console.env["DISPLAY"] = display.name();
      PageDriver page(console);
      wait_until_ready(page);
      json window = page.eval(
          "return { width: innerWidth, height: innerHeight, tab: document.querySelector('.orvd-tabs "
          "[aria-selected=true]').textContent };");
      EXPECT_LE(window["width"].get<int>(), width) << window;
      EXPECT_LE(window["height"].get<int>(), height) << window;
      EXPECT_EQ(window["tab"], "神经星环") << "the first view";

      json neural = failure_shown(page, "[data-testid=neural-empty]");
      const std::string say = neural["say"];
      EXPECT_NE(say.find(start.way), std::string::npos) << neural;
      EXPECT_EQ(count_of(say, "。"), 1u) << "one sentence: " << neural;
      expect_chinese_sentence(neural, "神经星环");
      for (const char* raw : {"OFFLINE", "PERMISSION_DENIED", "HTTP"})
        EXPECT_EQ(say.find(raw), std::string::npos) << "the sentence says " << raw << ": " << say;
      json said = page.eval(R"(
        return { chip: document.querySelector('[data-testid=neural-status]').textContent,
                 parts: document.querySelectorAll('[data-testid=neural-empty] > *').length };)");
      EXPECT_EQ(said["chip"], start.chip) << said;
      EXPECT_EQ(said["parts"], 2) << "the sentence and its detail, nothing more";
      std::string text = page.visible_text();
      EXPECT_EQ(count_of(text, say), 1u) << text;
      EXPECT_EQ(count_of(text, "该模式下无可展示数据"), 0u) << "the error said a second time: " << text;
      page.screenshot("firstrun-first-view-" + std::string(start.name) + "-" + size);
      expect_code_behind_details(page, "[data-testid=neural-empty]", start.code, "神经星环");
      page.expect_no_problems("on the first view at " + size);
    }
  }
}

TEST(FirstRun, AgainstTheInterviewServiceAsStartShRunsIt) {
  ServiceProcess service({"--host", "::1"});
  StartShKey key;
  PageDriver page(as_start_sh_starts(service.port(), key));
  wait_until_ready(page);

  // the interview service has no neural routes
  open_tab(page, "神经星环");
  json neural = failure_shown(page, "[data-testid=neural-empty]");
  EXPECT_TRUE(
      neural["say"].get<std::string>().starts_with("服务地址上没有神经星环快照的接口（它可能不是 orvik 指挥中心"))
      << neural;
  EXPECT_EQ(neural["detail"], "该模式下无可展示数据：OFFLINE: HTTP 404");
  EXPECT_TRUE(neural["hidden"]) << "the raw text before it is asked for";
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
  EXPECT_NE(
      studio["say"].get<std::string>().find("「桌面能力」页「服务连接」保存的设备 Key 是 cmdcenter 身份，替代不了它"),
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
  // the service is this machine's own, and named so: nothing on the tab calls it the cloud
  EXPECT_EQ(page.wait_for("document.querySelector('[data-testid=orvd-api-base-kind]')?.textContent"),
            "服务地址指向本机上的服务 http://[::1]:" + std::to_string(service.port()));
  EXPECT_EQ(page.eval("return document.querySelector('.orvd-conn h3').textContent;"), "服务连接");
  EXPECT_EQ(page.eval("return document.querySelector('[data-testid=orvd-page-desktop]').innerText.includes('云端');"),
            false);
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
