// The console end to end, the way a user meets it: one console against the
// project's own peers, every tab walked in turn, restarted where a user would
// restart it. Each step is one function of the table at the end; after each
// the window is kept as web/test-results/window/journey-<step>.png and any
// page error, unhandled rejection or console error fails the journey. What
// the person takes home (the run's report, the interview's plan, a file the
// board delivered) lands where they chose with the bytes the service holds,
// and a save they cancel leaves nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

#include "core/sha256.h"
#include "shipped/command_road.h"
#include "shipped/console_steps.h"
#include "shipped/local_agent_steps.h"
#include "shipped/neural_backend.h"
#include "shipped/task_board_steps.h"
#include "sidecar/agent_probe.h"
#include "support/agent_ports_lock.h"
#include "support/fake_backend.h"
#include "support/interview_answers.h"
#include "support/service_process.h"
#include "support/settings_env.h"
#include "support/temp_dir.h"

namespace orvik::test {
namespace {

using nlohmann::json;
using orvik::sha256_hex;
using std::chrono::milliseconds;

// The artifact's bytes as the backend holds them: CRLF, a tab and
// multi-byte text, so any rewriting on the way to the disk shows.
const std::string kReport = "# 年度销售报告\r\n\r\n| 月份\t| 合计 |\r\n| 1月\t| 1 |\r\n| 12月\t| 12 |\r\n合计 78\n";
constexpr const char* kBlueprintsPath = "/api/v1/blueprints";

class Journey {
 public:
  explicit Journey(WindowSize size) : size_(size) {
    script_command_road(backend);
    script_neural();
    script_runs();
    script_blueprints();
  }

  // A console start on the journey's home, against the scripted backend
  // with the trusted tenant, or against `api_base` with the keys `env` gives;
  // the one before ends first, as a user quits before starting again.
  void start(std::map<std::string, std::string> env = {}, std::string api_base = {}) {
    page_.reset();
    if (api_base.empty()) {
      env["ORVIK_DESKTOP_DEVENV_STATE"] = tenant_.state_path().string();
      api_base = backend.base_url();
    }
    page_ = std::make_unique<PageDriver>(ConsoleStart{.api_base = api_base, .env = env, .home = &home_});
    page_->resize(size_.width, size_.height);
    if (!env.contains("ORVIK_DESKTOP_DIAG")) wait_until_ready(*page_);
  }

  PageDriver& page() { return *page_; }
  const TempHome& home() const { return home_; }
  std::filesystem::path downloads() const { return downloads_.path(); }

  std::vector<RecordedRequest> requests(const std::string& method, const std::string& path) const {
    std::vector<RecordedRequest> out;
    for (const RecordedRequest& r : backend.requests())
      if (r.method == method && r.path == path) out.push_back(r);
    return out;
  }

  FakeBackend backend;
  std::optional<ServiceProcess> interview;  // started by the interview step, kept for the task board

 private:
  // The snapshot, then a stream that sends three signals and stays open; every
  // subscription gets the same, so one the page makes before its reload
  // takes nothing from the next.
  void script_neural() {
    backend.on("/api/v1/neural/snapshot", Answer::json(200, neural_snapshot()));
    backend.on("/api/v1/neural/events",
               Answer::sse_head()
                   .then_send(neural_signal_event(1, "dispatch", "cmdcenter", "agentloop", "acme") +
                              neural_signal_event(2, "act_started", "agentloop", "capability:search", "acme") +
                              neural_signal_event(3, "act_completed", "agentloop", "capability:search", "acme"))
                   .then_stall());
  }

  void script_runs() {
    const std::string run = "/api/v1/runs/agentloop%3Agoal-77";
    backend.on(run, Answer::json(200, {{"status", "succeeded"}, {"verdict", "pass"}}));
    backend.on(run + "/artifacts", Answer::json(200, {{"artifacts",
                                                       {{{"artifact_id", "art-1"},
                                                         {"name", "年度报告.md"},
                                                         {"promoted", true},
                                                         {"integrity", "intact"},
                                                         {"size_bytes", kReport.size()},
                                                         {"recorded_sha256", sha256_hex(kReport)},
                                                         {"step_verdict", "pass"}}}}}));
    backend.on("/api/v1/artifacts/art-1/content",
               Answer::reply(200, kReport, {{"Content-Type", "text/markdown"}, {"X-Integrity", "intact"}}));
  }

  void script_blueprints() {
    backend.on(
        "/api/v1/blueprints/grants",
        Answer::json(200, {{"items", {{{"grant_id", "grant-acme-7"}, {"scope", {"run"}}, {"remaining_uses", 4}}}},
                           {"count", 1}}));
    // one path for both: the save comes first (the chain lists only after it)
    backend.on(
        kBlueprintsPath,
        Answer::json(
            200, {{"blueprint_id", "bp-journey"},
                  {"revision", 1},
                  {"name", "数据汇总报告（双积木模板）"},
                  {"readiness",
                   {{"draft_valid", true}, {"resolvable", true}, {"preparable", true}, {"blockers", json::array()}}},
                  {"resolution", {{"missing", json::array()}}}}));
    backend.on(kBlueprintsPath,
               Answer::json(
                   200, {{"items",
                          {{{"blueprint_id", "bp-journey"}, {"name", "数据汇总报告（双积木模板）"}, {"revision", 1}}}},
                         {"count", 1}}));
  }

  TempHome home_;
  TrustedTenant tenant_;
  TempDir downloads_{"orvik-journey-downloads"};
  WindowSize size_;
  std::unique_ptr<PageDriver> page_;
};

std::string text_of(PageDriver& page, std::string_view test_id) {
  return page.eval("return document.querySelector('[data-testid=" + std::string(test_id) + "]')?.textContent ?? '';")
      .get<std::string>();
}

std::vector<std::string> names_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The save dialog `open` brings up, cancelled: the page's `said` (a
// JavaScript expression of the text it shows) reads "保存已取消（未创建文件）"
// and the downloads folder holds what it held.
void cancel_a_save(Journey& j, const std::function<void()>& open, const std::string& said) {
  const std::vector<std::string> before = names_in(j.downloads());
  open();
  j.page().cancel_save();
  j.page().wait_for(said + " === '保存已取消（未创建文件）'");
  EXPECT_EQ(names_in(j.downloads()), before) << "a cancelled save left a file";
}

// The neural view live: the backend's graph drawn, its signals in the log as
// they arrive, the status saying the data is real.
void neural_live(Journey& j) {
  PageDriver& page = j.page();
  open_tab(page, "神经星环");
  page.wait_for("document.querySelector('[data-testid=logs]')?.textContent.includes('窗口事件 3')",
                milliseconds(20000));
  page.wait_for("document.querySelector('[data-testid=neural-status-ok]')?.textContent.endsWith('·实时数据可用')");
  std::string stats = text_of(page, "stage-stats");
  EXPECT_TRUE(stats.ends_with(" · 3 节点 · 2 边")) << "the stage's figures: " << stats;
  EXPECT_EQ(page.eval("return document.querySelectorAll('.orvn-demo-stream, .orvn-corestrip .orvn-mode-demo').length;"),
            0)
      << "demo marks on live data";
}

// A task prepared, submitted, its run card refreshed, and its report checked
// and saved where the user chose: the file holds the backend's bytes exactly.
void command_road(Journey& j) {
  PageDriver& page = j.page();
  open_tab(page, "命令与审批");
  page.click("[data-testid=orvd-sample-j1]");
  page.click("[data-testid=orvd-preview-btn]");
  page.click("[data-testid=orvd-prepare-btn]");
  page.wait_for(
      "document.querySelector('[data-testid=orvd-prepared-info]')?.textContent.includes('✅ 所选合同与冻结一致')");
  page.click("[data-testid=orvd-submit-btn]");
  page.wait_for(
      "document.querySelector('[data-testid=orvd-task-card]')?.textContent.includes('run agentloop:goal-77')");
  page.click("[data-testid=orvd-refresh-btn]");
  cancel_a_save(
      j, [&page] { page.click("[data-testid=orvd-art-save-0]"); },
      "document.querySelector('[data-testid=orvd-save-receipt]')?.textContent");
  page.click("[data-testid=orvd-art-save-0]");

  const std::filesystem::path target = j.downloads() / "年度报告.md";
  json dialog = page.save_as(target);
  EXPECT_EQ(dialog["suggested"], "年度报告.md") << "the save dialog's suggested name";
  page.wait_for("document.querySelector('[data-testid=orvd-save-receipt]')?.textContent.startsWith('✅ 已保存落盘')");
  EXPECT_EQ(read_text(target), kReport) << "the saved file against the backend's bytes";
  const std::string receipt = text_of(page, "orvd-save-receipt");
  EXPECT_NE(receipt.find(sha256_hex(kReport).substr(0, 16)), std::string::npos);
  EXPECT_NE(receipt.find(target.string()), std::string::npos) << "the receipt says where: " << receipt;
  page.eval("document.querySelector('[data-testid=orvd-save-receipt]').scrollIntoView({ block: 'center' });");
}

// The studio's template blueprint saved to the server under the trusted tenant.
void blueprint_saved(Journey& j) {
  PageDriver& page = j.page();
  open_tab(page, "能力编排");
  page.wait_for("document.querySelector('[data-testid=bp-grants]')");
  page.click("[data-testid=bp-template-btn]");
  page.click("[data-testid=bp-save-btn]");
  page.wait_for("document.querySelector('[data-testid=bp-list-note]')");
  EXPECT_EQ(text_of(page, "bp-save-info"),
            "已保存 bp-journey 修订 1（数据汇总报告（双积木模板））——三层就绪：结构 ✅ / 解析 ✅ / 可准备 ✅");
  std::vector<RecordedRequest> saved = j.requests("POST", kBlueprintsPath);
  ASSERT_EQ(saved.size(), 1u) << "one blueprint save reached the backend";
  json body = json::parse(saved[0].body);
  EXPECT_EQ(body["tenant_id"], "acme");
  EXPECT_EQ(body["subject_id"], "subj-ops");
  EXPECT_TRUE(body["payload"].contains("steps")) << saved[0].body;
  page.eval("document.querySelector('[data-testid=bp-save-info]').scrollIntoView({ block: 'center' });");
}

// The war room draws: the 3D stage has its canvas, and a 2D mode paints pixels.
void war_room_drawn(Journey& j) {
  PageDriver& page = j.page();
  open_tab(page, "作战室");
  page.wait_for(
      "(() => { const c = document.querySelector('.warroom-stage > canvas'); return c && c.width > 0 && c.height > 0; "
      "})()");
  page.click(".warroom-mode", "📡 雷达扫描 2D");
  page.wait_for(R"JS((() => {
    const c = document.querySelector('.warroom-stage > canvas');
    const g = c && c.getContext('2d');
    if (!g) return false;
    const px = g.getImageData(0, 0, c.width, c.height).data;
    let lit = 0;
    for (let i = 0; i < px.length; i += 4 * 97) if (px[i] + px[i + 1] + px[i + 2] > 60) lit++;
    return lit > 20;
  })())JS");
  page.click(".warroom-mode", "🪐 神经星环 3D");
}

// The local agent started from its tab, a plan approved to its end, a second
// run stopped, the agent stopped again; its ports are held machine-wide
// meanwhile.
void local_agent_run_and_kill(Journey& j) {
  AgentPortsLock ports;
  ASSERT_FALSE(find_sidecar_port().has_value()) << "an agent already answers on the held ports";
  PageDriver& page = j.page();
  open_tab(page, "本地orvik");
  start_agent_from_tab(page);
  run_plan_to_the_end(page, "用 WPS 写一份月度总结");
  run_plan_and_kill(page, "用 Excel 做一张销售表");
  page.eval("return await window.__ORVIK_DESKHOST__.invoke('sidecar_kill', {});");
  EXPECT_FALSE(find_sidecar_port().has_value()) << "an agent still answers after the console stopped it";
}

// A switch turned off in the settings is off again after a restart.
void settings_survive_restart(Journey& j) {
  auto open_settings = [&j] {
    open_tab(j.page(), "桌面能力");
    j.page().wait_for("document.querySelector('[data-testid=orvd-identity-state]')?.textContent !== '身份状态读取中…'");
  };
  open_settings();
  ASSERT_TRUE(j.page().eval("return document.querySelector('[data-testid=orvd-notify-switch]').checked;").get<bool>());
  j.page().click("[data-testid=orvd-notify-switch]");
  j.page().wait_for(
      "(async () => (await window.__ORVIK_DESKHOST__.invoke('app_get_config', {})).notificationsEnabled === false)()");
  j.page().expect_no_problems("before the restart");
  j.start();
  open_settings();
  EXPECT_FALSE(j.page().eval("return document.querySelector('[data-testid=orvd-notify-switch]').checked;").get<bool>())
      << "the notification switch after a restart";
  EXPECT_NE(read_text(settings_folder(j.home()) / "config.json").find("\"notificationsEnabled\": false"),
            std::string::npos);
}

// An interview by text against the project's interview service (the console
// restarted with it as the service address): the opening, every answer typed,
// the first card filled, the plan made and exported where the person chose,
// holding the service's markdown.
void interview_by_text(Journey& j) {
  // the board moves only when asked, so the task board step reads known columns
  j.interview.emplace(std::vector<std::string>{"--board-step-ms", "0"});
  j.start({{"ORVIK_DESKTOP_TEST_KEY", kServiceKey}}, "http://127.0.0.1:" + std::to_string(j.interview->port()));
  PageDriver& page = j.page();
  open_tab(page, "需求访谈");
  page.click("[data-testid=iv-start]");
  page.wait_for("document.querySelectorAll('.iv-msg-ai').length === 1", milliseconds(30000));
  for (std::size_t i = 0; i < kCoffeeShopAnswers.size(); ++i) {
    page.wait_for("document.querySelector('.iv-input').value === ''");
    page.type(".iv-input", kCoffeeShopAnswers[i]);
    page.click(".iv-send");
    page.wait_for("document.querySelectorAll('.iv-msg-ai').length > " + std::to_string(i + 1) +
                      " && document.querySelector('[data-testid=iv-status-chip]').textContent !== '思考中'",
                  milliseconds(40000));
  }
  page.wait_for("document.querySelector('.iv-card[data-slot=goal] .iv-card-text')?.textContent.includes('咖啡店')");

  // the last turn may bring the plan with it
  wait_for_the_plan(page);
  // a narrow window keeps the cards, and the plan's export with them, in a drawer
  if (page.eval("return getComputedStyle(document.querySelector('.iv-drawer-toggle')).display !== 'none';") == true) {
    page.click(".iv-drawer-toggle");
    page.wait_for("document.querySelector('.iv-right.open')");
  }
  const std::string notice = "(document.querySelector('.iv-alert-note span')?.textContent ?? '')";
  cancel_a_save(
      j, [&page] { page.click(".iv-btn", "导出方案文档"); }, notice);
  page.click(".iv-btn", "导出方案文档");
  const std::filesystem::path target = j.downloads() / "咖啡店方案.md";
  page.save_as(target);
  std::string said = page.wait_for(notice + ".startsWith('方案已导出') && " + notice).get<std::string>();
  EXPECT_EQ(said, "方案已导出——已保存到 " + target.string()) << "where the plan went, and only that";
  json exported = page.eval(R"JS(
      const session = sessionStorage.getItem('iv_session_id');
      return await window.__ORVIK_DESKHOST__.invoke('interview_api', { method: 'POST', path: '/' + session + '/export' });)JS");
  EXPECT_EQ(read_text(target), exported["markdown"].get<std::string>()) << "the saved plan against the service's";
}

// The task board filled from the same service: a project kicked off as the
// interview tab kicks one off, its steps in the board's three columns, a
// file it delivered downloaded.
void task_board_filled(Journey& j) {
  PageDriver& page = j.page();
  Result<json> project = kick_off_project(page);
  ASSERT_TRUE(project.ok()) << "the kickoff through the console: " << project.error();
  open_tab(page, "CAO 任务");
  page.wait_for("document.querySelector('[data-testid=cao-columns]')");
  for (const char* status : {"done", "running", "queued"})
    EXPECT_GE(column_count(page, status), 1) << "the board's column " << status;
  page.wait_for("document.querySelector('[data-testid=cao-messages]')");
  EXPECT_EQ(page.eval("return document.querySelector('[data-testid=cao-error]')?.textContent ?? null;"), nullptr);

  // a file the first task delivered, downloaded: the bytes the board shows, and where they went
  const std::string path = open_delivered_file(page, 1, 0);
  const std::string note = "(document.querySelector('[data-testid=cao-file-note]')?.textContent ?? '')";
  cancel_a_save(
      j, [&page] { page.click("[data-testid=cao-file-download]"); }, note);
  page.click("[data-testid=cao-file-download]");
  const std::filesystem::path target = j.downloads() / std::filesystem::path(path).filename();
  page.save_as(target);
  page.wait_for(note + " === " + json("已保存到 " + target.string()).dump());
  json file =
      page.eval("return await window.__ORVIK_DESKHOST__.invoke('cao_api', { path: `/projects/${encodeURIComponent(" +
                project->dump() + ")}/file?path=${encodeURIComponent(" + json(path).dump() + ")}` });");
  EXPECT_EQ(read_text(target), file["content"].get<std::string>()) << "the saved file against the board's";
}

// The diagnostic page of a console started with ORVIK_DESKTOP_DIAG: its
// probe reaches the real settings command.
void diagnostic_page(Journey& j) {
  j.start({{"ORVIK_DESKTOP_DIAG", "1"}});
  PageDriver& page = j.page();
  page.wait_for("document.querySelector('#diag-panel')");
  page.click("#diag-ipc");
  page.wait_for("document.querySelector('#diag-log').textContent.includes('IPC app_get_config ✓')");
}

struct Step {
  const char* name;
  void (*walk)(Journey&);
};

// In a user's order; the ones that restart the console come last.
const Step kSteps[] = {
    {"neural", neural_live},
    {"command", command_road},
    {"studio", blueprint_saved},
    {"warroom", war_room_drawn},
    {"localorvik", local_agent_run_and_kill},
    {"settings", settings_survive_restart},
    {"interview", interview_by_text},
    {"cao", task_board_filled},
    {"diag", diagnostic_page},
};

class Journeys : public ::testing::TestWithParam<WindowSize> {};

TEST_P(Journeys, EveryTabTheWayAUserMeetsIt) {
  Journey journey(GetParam());
  journey.start();
  for (const Step& step : kSteps) {
    SCOPED_TRACE(std::string("journey step ") + step.name + " at " + GetParam().name());
    step.walk(journey);
    if (::testing::Test::HasFatalFailure()) return;
    journey.page().screenshot(std::string("journey-") + step.name + "-" + GetParam().name());
    journey.page().expect_no_problems(std::string("on the journey step ") + step.name);
  }
}

INSTANTIATE_TEST_SUITE_P(AtTheSmallestAndALargeWindow, Journeys, ::testing::ValuesIn(kJourneySizes),
                         [](const ::testing::TestParamInfo<WindowSize>& size) { return size.param.name(); });

}  // namespace
}  // namespace orvik::test
