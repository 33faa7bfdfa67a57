/*
 * Feeds fixed goals to the planner and compares the clauses, steps, tree nodes and approval flags
 * that come out. A plan is the goal's clauses framed by an intake step in front and a delivery
 * step at the end, so clause n is found at steps[n] as long as nothing is folded. The approval
 * tests rely on this order, since their expected flags are listed step by step.
 */
#include "local_agent/planner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace orvik::agent {
namespace {

TEST(Planner, SplitsAGoalIntoClauses) {
  struct Case {
    const char* goal;
    std::vector<std::string> clauses;
  };
  // Punctuation and joining words both cut, and neither stays in a clause. Neighbouring separators
  // such as "；\n" or "，然后" make one cut without an empty clause between, so a goal of punctuation
  // alone gives no clauses.
  const Case cases[] = {
      {"用 WPS 写一份月度总结、用 Excel 做一张销售表", {"用 WPS 写一份月度总结", "用 Excel 做一张销售表"}},
      {"写一份周报，然后做一张统计表", {"写一份周报", "做一张统计表"}},
      {"调研竞品。对比价格；\n发邮件通知团队", {"调研竞品", "对比价格", "发邮件通知团队"}},
      {"draft the report then email it", {"draft the report", "email it"}},
      {"  整理桌面  ", {"整理桌面"}},
      {"，，。；", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.goal);
    EXPECT_EQ(split_goal(c.goal), c.clauses);
  }
}

TEST(Planner, FramesTheClausesAndPlacesEachStepInTheTree) {
  Plan plan = plan_goal("用 WPS 写一份月度总结、用 Excel 做一张销售表、查一下天气", PolicyMode::open);
  std::vector<std::string> titles;
  for (const PlanStep& step : plan.steps) titles.push_back(step.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"理解需求", "用 WPS 写一份月度总结", "用 Excel 做一张销售表",
                                              "查一下天气", "汇总交付"}));
  std::vector<std::string> departments;
  for (const PlanStep& step : plan.steps) departments.push_back(step.department);
  EXPECT_EQ(departments, (std::vector<std::string>{"需求分析部", "文档部", "数据部", "研究部", "交付部"}));
  // Steps count from 1 with the intake as the first, so index 1 is step 2: padded in the file
  // name, plain in the node id.
  EXPECT_EQ(plan.steps[1].file, "step-02.md");
  EXPECT_EQ(plan.steps[2].verb, "制表：用 Excel 做一张销售表");

  // every parent is listed before its children; agents are exactly the steps
  std::set<std::string> seen{"__orvik__"};
  // The set starts with the root's id, and a node is added only after its parent was looked up, so
  // a child listed too early fails.
  std::size_t agents = 0;
  for (const PlanNode& node : plan.nodes) {
    EXPECT_TRUE(seen.count(node.parent)) << node.node_id;
    seen.insert(node.node_id);
    agents += node.level == "agent";
  }
  EXPECT_EQ(agents, plan.steps.size());
  for (const PlanStep& step : plan.steps) EXPECT_TRUE(seen.count(step.node_id));
  EXPECT_EQ(plan.steps[1].node_id, "docs/team/step-2");
}

TEST(Planner, TheSameGoalGivesTheSamePlanAndLongGoalsAreFolded) {
  std::string goal;
  for (int i = 1; i <= 12; ++i) goal += "任务" + std::to_string(i) + "；";
  Plan first = plan_goal(goal, PolicyMode::guarded);
  Plan second = plan_goal(goal, PolicyMode::guarded);
  EXPECT_EQ(first.thought, second.thought);
  // The 2 are the intake and delivery steps. Tasks 1 to 7 keep steps of their own, while 8 to 12
  // share the last clause step, hence "5 项" in its title.
  ASSERT_EQ(first.steps.size(), kMaxClauseSteps + 2);
  EXPECT_EQ(first.steps[kMaxClauseSteps].title, "任务8 等 5 项");
}

TEST(Planner, ThePolicyDecidesWhichStepsWaitForApproval) {
  struct Case {
    PolicyMode mode;
    std::vector<bool> gates;
  };
  // Flags in step order: intake, two clauses, delivery. Strict gates everything but the intake,
  // guarded only the delivery, open nothing.
  const Case cases[] = {
      {PolicyMode::strict, {false, true, true, true}},
      {PolicyMode::guarded, {false, false, false, true}},
      {PolicyMode::open, {false, false, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(policy_name(c.mode)));
    std::vector<bool> gates;
    for (const PlanStep& step : plan_goal("写周报，做统计表", c.mode).steps) gates.push_back(step.needs_approval);
    EXPECT_EQ(gates, c.gates);
  }
}

TEST(Planner, AStepThatDeletesWaitsForApprovalInEveryMode) {
  struct Case {
    const char* goal;
    PolicyMode mode;
    std::vector<bool> gates;
  };
  // The deleting clause adds its own gate to those of the mode: under guarded, step 3 asks as well
  // as the delivery. The last row deletes nothing and shows that open stays free of gates
  // otherwise.
  const Case cases[] = {
      {"整理桌面，删除旧的临时文件", PolicyMode::guarded, {false, false, true, true}},
      {"整理桌面，删除旧的临时文件", PolicyMode::open, {false, false, true, false}},
      {"整理桌面，删除旧的临时文件", PolicyMode::strict, {false, true, true, true}},
      {"清空回收站", PolicyMode::open, {false, true, false}},
      {"Remove the old logs then write a report", PolicyMode::open, {false, true, false, false}},
      {"写周报，做统计表", PolicyMode::open, {false, false, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.goal + std::string(" / ") + std::string(policy_name(c.mode)));
    Plan plan = plan_goal(c.goal, c.mode);
    std::vector<bool> gates;
    for (const PlanStep& step : plan.steps) gates.push_back(step.needs_approval);
    EXPECT_EQ(gates, c.gates);
  }
  // a deleting clause folded into the last clause step makes that step ask
  std::string goal;
  // Eleven clauses: tasks 8 to 10 and the deletion share the last clause step. Under open no other
  // step asks, so the count of 1 below belongs to the fold.
  for (int i = 1; i <= 10; ++i) goal += "任务" + std::to_string(i) + "；";
  goal += "删除全部草稿";
  Plan folded = plan_goal(goal, PolicyMode::open);
  ASSERT_EQ(folded.steps.size(), kMaxClauseSteps + 2);
  EXPECT_TRUE(folded.steps[kMaxClauseSteps].needs_approval) << folded.steps[kMaxClauseSteps].title;
  EXPECT_EQ(std::count_if(folded.steps.begin(), folded.steps.end(), [](const PlanStep& s) { return s.needs_approval; }),
            1);
}

TEST(Planner, TheThoughtSaysFirstThatEveryStepIsSimulated) {
  Plan plan = plan_goal("整理桌面，删除旧的临时文件，写一份周报，做一张统计表，查一下天气", PolicyMode::guarded);
  EXPECT_TRUE(plan.thought.starts_with("（每步都是本地模拟动作，只在私有临时目录写文本产物）\n目标：")) << plan.thought;
  // The deletion is the second clause, but the intake takes number 1, so it is listed as 3.
  EXPECT_NE(plan.thought.find("3. [执行部] 删除旧的临时文件（需审批）"), std::string::npos) << plan.thought;
}

}  // namespace
}  // namespace orvik::agent
