// Runs over a real agent: the plan stream frame by frame, the approval
// gate, the kill and the hang-up that leave no worker behind, the
// artifacts, the replay list, the descriptors of finished runs and the
// evaluation.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "agent_client.h"
#include "core/sha256.h"

namespace orvik::test {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

bool is_type(const json& frame, const char* type) { return frame.value("type", "") == type; }
bool is_event(const json& frame, const char* method) {
  return is_type(frame, "event") && frame.value("method", "") == method;
}

void set_policy(const AgentProcess& agent, const char* mode) {
  ASSERT_EQ(agent_post(agent, "/api/policy", {{"mode", mode}}).status, 200);
}

// Waits (bounded) until the agent has no child process left.
bool no_children_within(const AgentProcess& agent, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!agent.children().empty()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

std::size_t open_descriptors(pid_t pid) {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd"))
    ++count;
  return count;
}

TEST(AgentRun, StreamsTheTreeTheStepsAndDoneAsWholeBlocks) {
  AgentProcess agent;
  ASSERT_TRUE(agent.started()) << agent.error_output();
  set_policy(agent, "open");
  PlanReader plan(agent, "用 WPS 写一份月度总结、用 Excel 做一张销售表", 7);  // the reply read 7 bytes at a time
  EXPECT_EQ(plan.head().status, 200);
  EXPECT_EQ(plan.head().header("Content-Type"), "text/event-stream; charset=utf-8");
  auto frames = plan.until([](const json& frame) { return is_type(frame, "done"); });
  ASSERT_GE(frames.size(), 3u);
  EXPECT_EQ(plan.partial_chunks(), 0);  // every chunk the agent wrote held whole blocks

  const json& tree = frames[0];
  ASSERT_TRUE(is_type(tree, "tree"));
  EXPECT_EQ(tree["llm_enabled"], false);
  EXPECT_TRUE(tree["awaiting_approval"].is_array());
  EXPECT_FALSE(tree["thought_chain"].get<std::string>().empty());
  std::vector<std::string> agents;
  for (const json& node : tree["nodes"]) {
    for (const char* field : {"node_id", "level", "parent", "title"}) ASSERT_TRUE(node.contains(field));
    if (node["level"] == "agent") agents.push_back(node["node_id"]);
  }
  ASSERT_EQ(agents.size(), 4u);
  EXPECT_TRUE(is_type(frames[1], "orvik_start"));
  EXPECT_FALSE(frames[1]["status"].get<std::string>().empty());

  // each agent starts with a verb and finishes with its artifact, in order
  std::vector<std::string> started, finished;
  std::vector<json> artifacts;
  for (const json& frame : frames) {
    if (is_event(frame, "tool.started")) {
      started.push_back(frame["namespace"]);
      EXPECT_FALSE(frame["data"]["verb"].get<std::string>().empty());
    }
    if (is_event(frame, "tool.finished")) {
      finished.push_back(frame["namespace"]);
      artifacts.push_back(frame["data"]["artifact"]);
    }
  }
  EXPECT_EQ(started, agents);
  EXPECT_EQ(finished, agents);
  const json& done = frames.back();
  EXPECT_EQ(done["status"], "succeeded");
  EXPECT_EQ(plan.next(), std::nullopt);  // the stream ends after "done"

  // the artifacts are listed and download as the bytes their digests name
  auto listed = json_of(agent_get(agent, "/api/artifacts"))["items"];
  ASSERT_EQ(listed.size(), 4u);
  for (const json& item : listed) {
    for (const char* field : {"upload_id", "name", "size"}) EXPECT_TRUE(item.contains(field));
  }
  const json& summary = artifacts.back();
  auto download = agent_get(agent, "/api/artifacts/" + summary["upload_id"].get<std::string>() + "/download");
  EXPECT_EQ(download.status, 200);
  EXPECT_EQ(download.body.size(), summary["size"].get<std::size_t>());
  EXPECT_EQ(sha256_hex(download.body), summary["sha256"]);
  EXPECT_NE(download.header("Content-Disposition").value_or("").find("filename*=UTF-8''run-1-04-%E6%B1%87%E6%80%BB"),
            std::string::npos);
  EXPECT_NE(download.body.find(artifacts[1]["sha256"].get<std::string>()),
            std::string::npos);  // the summary lists the others

  auto runs = json_of(agent_get(agent, "/api/replay/runs"))["items"];
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0]["run_id"], "run-1");
  EXPECT_EQ(runs[0]["status"], "succeeded");
  EXPECT_TRUE(runs[0]["ts"].is_number());
  auto evolution = json_of(agent_get(agent, "/api/evolution"));
  EXPECT_GE(evolution["stats"]["total"].get<int>(), 2);
  EXPECT_TRUE(no_children_within(agent, 5s));
}

TEST(AgentRun, WaitsAtTheApprovalGateUntilApproved) {
  AgentProcess agent;
  ASSERT_TRUE(agent.started()) << agent.error_output();
  PlanReader plan(agent, "写一份周报");  // guarded: the delivery step waits
  auto frames =
      plan.until([](const json& frame) { return is_type(frame, "tree") && !frame["awaiting_approval"].empty(); });
  ASSERT_FALSE(frames.empty());
  const json& gate = frames.back()["awaiting_approval"][0];
  std::string id = gate["approval_id"];
  bool requested =
      std::any_of(frames.begin(), frames.end(), [](const json& f) { return is_event(f, "input.approval_request"); });
  EXPECT_TRUE(requested);

  auto pending = json_of(agent_get(agent, "/api/approvals"));
  EXPECT_EQ(pending["count"], 1);
  EXPECT_EQ(pending["pending"][0]["approval_id"], id);
  std::this_thread::sleep_for(100ms);  // it does not go on by itself
  EXPECT_EQ(json_of(agent_get(agent, "/api/approvals"))["count"], 1);

  auto approved = json_of(agent_post(agent, "/api/approval", {{"approve_all", true}}));
  EXPECT_EQ(approved["approved"], json::array({id}));
  auto rest = plan.until([](const json& frame) { return is_type(frame, "done"); });
  ASSERT_FALSE(rest.empty());
  EXPECT_TRUE(is_type(rest.back(), "done"));
  EXPECT_EQ(json_of(agent_get(agent, "/api/approvals"))["count"], 0);
  auto audit = json_of(agent_get(agent, "/api/audit/export"));
  EXPECT_FALSE(audit["events"].empty());
  EXPECT_EQ(audit.dump().find(kTestToken), std::string::npos);
}

TEST(AgentRun, AStepThatDeletesWaitsForApprovalBeforeItsWorkEvenWithNoRedLine) {
  AgentProcess agent;
  ASSERT_TRUE(agent.started()) << agent.error_output();
  set_policy(agent, "open");
  PlanReader plan(agent, "整理桌面，删除旧的临时文件");
  auto frames =
      plan.until([](const json& frame) { return is_type(frame, "tree") && !frame["awaiting_approval"].empty(); });
  ASSERT_FALSE(frames.empty());
  const json& gate = frames.back()["awaiting_approval"][0];
  EXPECT_EQ(gate["title"], "删除旧的临时文件");
  EXPECT_EQ(gate["step"], 3);
  // the step before it is done, the deleting one has not begun its work
  std::vector<std::string> finished;
  for (const json& frame : frames) {
    if (is_event(frame, "tool.finished")) finished.push_back(frame["namespace"]);
    if (is_event(frame, "tool.progress")) {
      EXPECT_NE(frame["data"]["step"], 3) << frame.dump();
    }
  }
  EXPECT_EQ(finished, (std::vector<std::string>{"intake/team/step-1", "ops/team/step-2"}));

  auto approved = json_of(agent_post(agent, "/api/approval", {{"approve_all", true}}));
  EXPECT_EQ(approved["approved"], json::array({gate["approval_id"]}));
  auto rest = plan.until([](const json& frame) { return is_type(frame, "done"); });
  ASSERT_FALSE(rest.empty());
  EXPECT_TRUE(is_type(rest.back(), "done"));
  // open: no other step asked
  EXPECT_EQ(
      std::count_if(rest.begin(), rest.end(), [](const json& f) { return is_event(f, "input.approval_request"); }), 0);
}

TEST(AgentRun, KillStopsTheRunAndLeavesNoWorker) {
  AgentProcess agent(AgentEnv{{"YASKEL_STEP_MS", "300"}});
  ASSERT_TRUE(agent.started()) << agent.error_output();
  PlanReader plan(agent, "写周报，做统计表，发邮件通知团队");
  plan.until([](const json& frame) { return is_event(frame, "tool.started"); });
  auto workers = agent.children();
  ASSERT_EQ(workers.size(), 1u);
  // the worker stays in the agent's group, so ending the group ends it
  EXPECT_EQ(process_group_of(workers[0]), agent.pid());

  // a second run is refused while this one goes on
  auto second = agent_post(agent, "/api/plan", {{"goal", "再来一个"}, {"detail", ""}});
  EXPECT_EQ(second.status, 409);
  EXPECT_EQ(json_of(second)["detail"]["run_id"], "run-1");

  auto killed = json_of(agent_post(agent, "/api/kill", nullptr));
  EXPECT_EQ(killed["killed"], true);
  EXPECT_FALSE(process_exists(workers[0]));  // gone (and reaped) when the kill answers
  auto rest = plan.until([](const json&) { return false; });
  ASSERT_FALSE(rest.empty());
  EXPECT_TRUE(is_event(rest.back(), "run.killed"));
  EXPECT_TRUE(std::none_of(rest.begin(), rest.end(), [](const json& f) { return is_type(f, "done"); }));
  EXPECT_TRUE(plan.ended());

  EXPECT_EQ(json_of(agent_get(agent, "/api/replay/runs"))["items"][0]["status"], "killed");
  EXPECT_EQ(json_of(agent_post(agent, "/api/kill", nullptr))["killed"], false);  // nothing left to stop
  EXPECT_EQ(http_request(agent.port(), "GET", "/healthz").status, 200);
}

TEST(AgentRun, AReaderThatHangsUpTakesItsRunWithIt) {
  AgentProcess agent(AgentEnv{{"YASKEL_STEP_MS", "300"}});
  ASSERT_TRUE(agent.started()) << agent.error_output();
  {
    PlanReader plan(agent, "写周报，做统计表");
    plan.until([](const json& frame) { return is_event(frame, "tool.started"); });
    ASSERT_EQ(agent.children().size(), 1u);
  }
  EXPECT_TRUE(no_children_within(agent, 5s));
  // and the next run may start
  set_policy(agent, "open");
  AgentProcess* a = &agent;
  auto reply = [a] {
    PlanReader again(*a, "写周报");
    return again.head().status;
  }();
  EXPECT_EQ(reply, 200);
}

TEST(AgentRun, FinishedRunsHoldNoDescriptorsWhileTheyStayInTheHistory) {
  AgentProcess agent;
  ASSERT_TRUE(agent.started()) << agent.error_output();
  set_policy(agent, "open");
  // To "done", then until the run is settled: "done" comes just before the
  // run counts as ended, and a plan posted in between is refused as busy.
  auto run_to_the_end = [&agent] {
    PlanReader plan(agent, "写周报");
    auto frames = plan.until([](const json& frame) { return is_type(frame, "done"); });
    if (frames.empty() || !is_type(frames.back(), "done")) return false;
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (json_of(agent_get(agent, "/api/replay/runs"))["items"][0]["status"] != "succeeded") {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(5ms);
    }
    return true;
  };
  ASSERT_TRUE(run_to_the_end());
  ASSERT_TRUE(no_children_within(agent, 5s));
  std::size_t after_one = open_descriptors(agent.pid());
  constexpr int kRuns = 20;
  for (int i = 0; i < kRuns; ++i) ASSERT_TRUE(run_to_the_end()) << "run " << i;
  ASSERT_EQ(json_of(agent_get(agent, "/api/replay/runs"))["items"].size(), kRuns + 1u);
  // The streams' sockets may still be closing on the agent's side.
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (open_descriptors(agent.pid()) > after_one && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(10ms);
  EXPECT_LE(open_descriptors(agent.pid()), after_one) << "descriptors grew over " << kRuns << " finished runs";
}

TEST(AgentRun, TheSmokeEvaluationPassesAndShowsInTheProofAndReport) {
  AgentProcess agent;
  ASSERT_TRUE(agent.started()) << agent.error_output();
  auto smoke = json_of(agent_get(agent, "/api/eval/smoke"));
  EXPECT_EQ(smoke["ok"], true) << smoke.dump(1);
  EXPECT_EQ(smoke["checks"].size(), 5u);
  // nothing of it is a run or an artifact of the user's
  EXPECT_EQ(json_of(agent_get(agent, "/api/artifacts"))["items"].size(), 0u);
  EXPECT_EQ(json_of(agent_get(agent, "/api/replay/runs"))["items"].size(), 0u);
  auto proof = json_of(agent_get(agent, "/api/eval/proof"));
  EXPECT_EQ(proof["last_smoke"]["ok"], true);
  auto report = agent_get(agent, "/api/eval/report.docx");
  EXPECT_EQ(report.status, 200);
  EXPECT_EQ(report.header("Content-Type"), "application/vnd.openxmlformats-officedocument.wordprocessingml.document");
  EXPECT_EQ(report.body.substr(0, 4), "PK\x03\x04");
  EXPECT_NE(report.body.find("word/document.xml"), std::string::npos);
  EXPECT_NE(report.body.find("planner_deterministic"), std::string::npos);
}

}  // namespace
}  // namespace orvik::test
