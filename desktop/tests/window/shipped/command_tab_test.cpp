// The command tab in the real console window against a scripted backend: a
// task taken from the page through preview, trusted preparation, submission
// and cancellation reaches the backend with exactly the bodies the native
// side must send, bound to the tenant's trusted profile.
#include <gtest/gtest.h>

#include <regex>

#include "shipped/console_steps.h"
#include "shipped/command_road.h"
#include "support/fake_backend.h"
#include "support/settings_env.h"

namespace orvik::test {
namespace {

using nlohmann::json;

// Copies the matching requests in the order the backend lists them, whatever their method. Tests
// rely on that order: the submission is the first command, the cancellation the second.
std::vector<RecordedRequest> requests_to(const FakeBackend& backend, const std::string& path) {
  std::vector<RecordedRequest> out;
  for (const RecordedRequest& r : backend.requests())
    if (r.path == path) out.push_back(r);
  return out;
}

// The twelve rows of the J1 sample as the native side sends them (keys in byte order).
std::string j1_rows() {
  // Yields [{"name":"1月","value":1},{"name":"2月","value":2}, and so on to 12. There are no spaces,
  // because the result is compared as text.
  std::string rows;
  for (int i = 1; i <= 12; ++i)
    rows += (i > 1 ? "," : "") + std::string(R"({"name":")") + std::to_string(i) + R"(月","value":)" +
            std::to_string(i) + "}";
  return "[" + rows + "]";
}

// Walks one task through preview, preparation, submission and cancellation, checking after each
// stage what the backend received. Later stages use values from earlier ones: the prepared id and
// the run key from the backend's answers, and the idempotency key from the submission itself.
TEST(CommandTab, ASubmittedTaskReachesTheBackendWithTheExactBody) {
  FakeBackend backend;
  script_command_road(backend);
  // Offers the run as a control target at version v5. The cancellation must name this id and this
  // version, so changing either here changes the last expected body.
  backend.on(
      "/api/v1/neural/snapshot",
      Answer::json(200, {{"schema", "orvik.neural-view.v1"},
                         {"nodes", json::array()},
                         {"controls", {{"targets", {{{"id", std::string("task:") + kRun}, {"version", "v5"}}}}}}}));
  // Declared after the backend and before the page, so the page is destroyed first and both its
  // peers outlast it.
  TrustedTenant tenant;
  PageDriver page(
      {.api_base = backend.base_url(), .env = {{"ORVIK_DESKTOP_DEVENV_STATE", tenant.state_path().string()}}});
  wait_until_ready(page);
  open_tab(page, "命令与审批");
  page.wait_for("document.querySelector('[data-testid=orvd-verdicts]')");

  // The sample fills in the task; the checks below expect its text to be kGoal and its inputs to
  // be the twelve rows.
  page.click("[data-testid=orvd-sample-j1]");
  page.click("[data-testid=orvd-preview-btn]");
  page.wait_for("document.querySelector('[data-testid=orvd-prepare-btn]')");
  page.click("[data-testid=orvd-prepare-btn]");
  page.wait_for("document.querySelector('[data-testid=orvd-prepared-info]')");
  EXPECT_NE(page.visible_text().find("✅ 所选合同与冻结一致"), std::string::npos);
  page.screenshot("command-prepared");
  page.expect_no_problems("while preparing");

  std::vector<RecordedRequest> previews = requests_to(backend, "/api/v1/capability-studio/plan-preview");
  // Exactly one request, so a click that sent twice would fail here. ASSERT stops the test before
  // previews[0] could read an empty vector.
  ASSERT_EQ(previews.size(), 1u);
  // The preview goes out under the capabilities key, while preparation and commands use the
  // cmdcenter key.
  EXPECT_EQ(previews[0].header("X-API-Key"), kCapabilitiesKey);
  // Only the goal matters here, so the body is parsed; the later bodies are compared byte for
  // byte.
  EXPECT_EQ(json::parse(previews[0].body)["goalText"], kGoal);

  std::vector<RecordedRequest> prepares = requests_to(backend, "/api/v1/runs/prepare");
  ASSERT_EQ(prepares.size(), 1u);
  EXPECT_EQ(prepares[0].header("X-API-Key"), kCmdcenterKey);
  // Subject and tenant come from the trusted profile, the capability from the previewed plan. Keys
  // are in byte order at each level, so a reordered or extra field fails too.
  EXPECT_EQ(prepares[0].body, R"({"capability":{"digest":")" + kDigest +
                                  R"(","name":"office.summary","version":"1.2.0"},)" + R"("inputs":{"rows":)" +
                                  j1_rows() + R"(},"subject_id":"subj-ops","tenant_id":"acme"})");

  page.click("[data-testid=orvd-submit-btn]");
  page.wait_for("document.querySelector('[data-testid=orvd-task-card]')");
  std::vector<RecordedRequest> commands = requests_to(backend, "/api/v1/neural/commands");
  ASSERT_EQ(commands.size(), 1u);
  const RecordedRequest& submit = commands[0];
  EXPECT_EQ(submit.method, "POST");
  EXPECT_EQ(submit.target, "/api/v1/neural/commands");
  EXPECT_EQ(submit.header("X-API-Key"), kCmdcenterKey);
  EXPECT_EQ(submit.header("Content-Type"), "application/json");

  // The key is the page's fresh random one: the card shows its start, the native audit names it whole.
  std::smatch key;
  // The key differs from run to run, so its form is checked and its value captured for the
  // comparisons below: "d15-", a part in lower-case letters and digits, then 32 hex digits.
  ASSERT_TRUE(std::regex_search(submit.body, key, std::regex(R"re("idem_key":"(d15-[0-9a-z]+-[0-9a-f]{32})")re")))
      << submit.body;
  const std::string idem = key[1];
  std::string card =
      page.eval("return document.querySelector('[data-testid=orvd-task-card]').textContent;").get<std::string>();
  // The card shows the first 14 characters and an ellipsis. The key is plain ASCII, so cutting by
  // bytes can't split a character.
  EXPECT_NE(card.find("幂等 " + idem.substr(0, 14) + "…"), std::string::npos) << card;
  EXPECT_NE(card.find(std::string("run ") + kRun), std::string::npos) << card;
  EXPECT_EQ(submit.body, R"({"actor":"subj-ops","idem_key":")" + idem +
                             R"(","intent":{"background":true,"grant_refs":["grant-acme-7"],"kind":"submit_goal",)" +
                             R"("prepared_id":"prep-win-7f3a9c2e11d04b","text":")" + kGoal +
                             R"("},"tenant_id":"acme"})");
  // One line whose whole summary matches is enough. A line without a summary counts as empty and
  // is passed over.
  bool audited = false;
  for (const json& line : audit_lines(page.home()))
    audited = audited || line.value("summary", "") == "task_submit（幂等 " + idem + "）→ run " + kRun + " 状态 queued";
  EXPECT_TRUE(audited) << "the native audit line of the submission";

  page.click("[data-testid=orvd-cancel-btn]");
  page.wait_for(
      "document.querySelector('[data-testid=orvd-task-card]').textContent.includes('cancel_requested→accepted "
      "user_requested')");
  // Assigning here replaces the elements `submit` refers to, so it must not be used from this
  // point on.
  commands = requests_to(backend, "/api/v1/neural/commands");
  ASSERT_EQ(commands.size(), 2u);
  // This key is not random: run and version make it "cancel-agentloop:goal-77-v5", so the whole
  // body can be written out in advance.
  EXPECT_EQ(commands[1].body, std::string(R"({"actor":"subj-ops","idem_key":"cancel-)") + kRun + R"(-v5",)" +
                                  R"("intent":{"expectedVersion":"v5","kind":"cancel","targetId":"task:)" + kRun +
                                  R"("},"tenant_id":"acme"})");
  page.screenshot("command-run-card");
  page.expect_no_problems("while submitting and cancelling");
}

}  // namespace
}  // namespace orvik::test
