/*
 * Sets up both sides of the command road for a test. TrustedTenant writes the key files and the
 * state file that points to them; script_command_road() queues the backend's answers. The two are
 * tied together by shared values, such as the digest and the run key, which tests also compare
 * with what the console sends.
 */
#include "shipped/command_road.h"

#include <nlohmann/json.hpp>

#include "support/settings_env.h"

namespace orvik::test {

// The state names the keys by path, not by content. Tenant and subject stand both at the top and
// in the profile and must agree; the grant id is what a submission is expected to carry in
// grant_refs.
TrustedTenant::TrustedTenant() : dir_("orvik-trusted-tenant") {
  write_text(dir_.path() / "cmdcenter.key", kCmdcenterKey);
  write_text(dir_.path() / "capabilities_read.key", kCapabilitiesKey);
  nlohmann::json state = {
      {"protocol", "orvik.devenv-b.v1"},
      {"tenant", "acme"},
      {"subject", "subj-ops"},
      {"key_files",
       {{"cmdcenter", (dir_.path() / "cmdcenter.key").string()},
        {"capabilities_read", (dir_.path() / "capabilities_read.key").string()}}},
      {"profiles",
       {{{"tenant", "acme"}, {"subject", "subj-ops"}, {"grant_id", "grant-acme-7"}, {"scopes", {"cmdcenter"}}}}},
  };
  write_text(state_path(), state.dump());
}

void script_command_road(FakeBackend& backend) {
  // The executable plan names a capability by name, version and digest. The catalog and the
  // prepared target below repeat the same three values, so a change to one belongs in all of them.
  backend.on("/api/v1/capability-studio/plan-preview",
             Answer::json(
                 200, {{"understoodGoalZh", "理解目标：汇总 12 个月销售并生成年度报告"},
                       {"blueprintZh", "报告类蓝图：表格汇总 → 报告生成"},
                       {"steps",
                        {{{"order", 1}, {"labelZh", "使用 办公汇总（tool）"}, {"risk", "low"}, {"tier", "verified"}}}},
                       {"missingCards", nlohmann::json::array()},
                       {"estimatedCost", {{"value", nullptr}, {"unit", "元"}, {"basis", "服务端未计价"}}},
                       {"humanApprovalPoints", nlohmann::json::array()},
                       {"provenance", {{"sourceMode", "live"}, {"planner", "cmdcenter-planner"}}},
                       {"isPreviewOnly", true},
                       {"executablePlan",
                        {{"capability", {{"name", "office.summary"}, {"version", "1.2.0"}}},
                         {"runtime", "worker"},
                         {"digest", kDigest}}}}));
  backend.on("/api/v1/capability-catalog",
             Answer::json(200, {{"bricks", {{{"id", "office.summary"}, {"version", "1.2.0"}, {"digest", kDigest}}}}}));
  // The command tab test expects prepared_id again, unchanged, in the body of the submission.
  backend.on("/api/v1/runs/prepare",
             Answer::json(200, {{"prepared_id", "prep-win-7f3a9c2e11d04b"},
                                {"target", {{"name", "office.summary"}, {"version", "1.2.0"}, {"digest", kDigest}}},
                                {"acceptance_spec", {{"files", {{{"must_contain", {"合计"}}, {"min_bytes", 64}}}}}},
                                {"task_label", "年度销售报告"}}));
  // the submission first, then the cancellation
  backend.on("/api/v1/neural/commands",
             Answer::json(200, {{"run_key", kRun}, {"status", "queued"}, {"deduplicated", false}}));
  // Status and reason both appear on the task card, where the test waits for "accepted
  // user_requested".
  backend.on("/api/v1/neural/commands", Answer::json(200, {{"status", "accepted"}, {"reason", "user_requested"}}));
}

}  // namespace orvik::test
