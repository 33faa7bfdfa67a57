/*
 * Turns a goal into a plan by plain text matching. split_goal cuts the goal at separators,
 * deletes() marks the clauses that remove something, and department_of picks who does each one.
 * plan_goal then folds surplus clauses, lays out nodes and steps together through one helper, and
 * decides last which steps wait for approval, since that needs the final step count. The approval
 * pass finds a clause's mark by its step number, so the clauses, their marks and the steps must
 * stay in the same order.
 */
#include "local_agent/planner.h"

#include <algorithm>
#include <cctype>
#include <array>
#include <cstdio>

#include "core/utf8.h"

namespace orvik::agent {

namespace {

struct Department {
  const char* key;
  const char* title;
  const char* group;
  const char* action;  // the verb in front of the clause
  std::vector<const char*> words;
};

// In order of precedence; the last takes every clause the others do not.
const std::array<Department, 5>& departments() {
  static const std::array<Department, 5> table{{
      {"docs",
       "文档部",
       "撰写组",
       "撰写",
       {"写", "文档", "总结", "报告", "纪要", "WPS", "Word", "write", "doc", "report", "summary"}},
      {"data",
       "数据部",
       "表格组",
       "制表",
       {"表", "Excel", "统计", "数据", "图表", "excel", "sheet", "table", "data", "chart"}},
      {"research",
       "研究部",
       "调研组",
       "调研",
       {"查", "搜", "调研", "研究", "分析", "对比", "research", "search", "analy", "compare"}},
      {"comms", "沟通部", "联络组", "起草", {"邮件", "通知", "发给", "回复", "email", "mail", "notify", "reply"}},
      {"ops", "执行部", "执行组", "执行", {}},
  }};
  return table;
}

// The first table row with a matching word wins, wherever the word stands in the clause: "分析数据"
// goes to data through "数据", though "分析" comes earlier, because research is a later row. Matching
// is case-sensitive. The returned reference points into the static table and stays valid.
const Department& department_of(std::string_view clause) {
  for (const Department& department : departments()) {
    for (const char* word : department.words) {
      if (clause.find(word) != std::string_view::npos) return department;
    }
  }
  return departments().back();
}

// A step with one of these words removes something; it always waits for the
// user, whatever the policy, since what it removes does not come back.
bool deletes(std::string_view clause) {
  static const std::array<std::string_view, 11> words{"删",     "清空",   "清除",  "清理", "移除", "销毁",
                                                      "delete", "remove", "erase", "wipe", "purge"};
  std::string lower(clause);
  // Only ASCII is lowered; bytes from 0x80 up belong to multi-byte UTF-8 characters and must stay
  // as they are for the Chinese words to match.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return c < 0x80 ? std::tolower(c) : c; });
  return std::any_of(words.begin(), words.end(),
                     [&](std::string_view word) { return lower.find(word) != std::string::npos; });
}

std::string step_file(std::size_t number) {
  char name[32];
  // Two digits are enough for names to sort in step order: a plan has at most kMaxClauseSteps + 2
  // = 10 steps.
  std::snprintf(name, sizeof name, "step-%02zu.md", number);
  return name;
}

}  // namespace

// Cuts at the nearest separator each time. "查资料，然后写报告" is cut at "，", then "然后" at position 0
// gives an empty clause that is dropped, leaving "查资料" and "写报告".
std::vector<std::string> split_goal(std::string_view goal) {
  static const std::array<std::string_view, 17> separators{
      "\n", "\r", "。", "；", ";", "，", ",", "、", "！", "!", "？", "?", "然后", "接着", "之后", " then ", "并且"};
  std::vector<std::string> clauses;
  std::string_view rest = goal;
  while (!rest.empty()) {
    std::size_t cut = rest.size();
    std::size_t skip = 0;
    for (std::string_view separator : separators) {
      auto at = rest.find(separator);
      // A separator that is not found gives npos, which is never below cut. On a tie the one
      // listed first stays.
      if (at < cut) {
        cut = at;
        skip = separator.size();
      }
    }
    std::string clause(trim_blanks(rest.substr(0, cut)));
    if (!clause.empty()) clauses.push_back(std::move(clause));
    // With no separator left, cut is the whole rest and the loop ends; otherwise at least the
    // separator's bytes go, so each pass makes progress.
    rest.remove_prefix(std::min(rest.size(), cut + skip));
  }
  return clauses;
}

Plan plan_goal(std::string_view goal, PolicyMode mode) {
  Plan plan;
  plan.goal = std::string(goal);
  std::vector<std::string> clauses = split_goal(goal);
  // A goal that is empty or only separators still gets one clause, so a plan has at least three
  // steps.
  if (clauses.empty()) clauses.emplace_back(trim_blanks(goal));
  // per clause, before folding: a folded clause that deletes makes its step ask
  std::vector<bool> deleting;
  for (const std::string& clause : clauses) deleting.push_back(deletes(clause));
  if (clauses.size() > kMaxClauseSteps) {
    // Ten clauses give 10 - 8 + 1 = 3: the eighth step stands for clauses 8, 9 and 10.
    std::size_t folded = clauses.size() - kMaxClauseSteps + 1;
    std::string last = clauses[kMaxClauseSteps - 1] + " 等 " + std::to_string(folded) + " 项";
    clauses.resize(kMaxClauseSteps);
    clauses.back() = std::move(last);
    deleting[kMaxClauseSteps - 1] =
        std::any_of(deleting.begin() + kMaxClauseSteps - 1, deleting.end(), [](bool d) { return d; });
    deleting.resize(kMaxClauseSteps);
  }

  auto add_step = [&](const std::string& dept_key, const std::string& dept_title, const std::string& group_title,
                      std::string title, std::string verb) {
    std::string group_id = dept_key + "/team";
    if (std::none_of(plan.nodes.begin(), plan.nodes.end(), [&](const PlanNode& n) { return n.node_id == dept_key; })) {
      plan.nodes.push_back({dept_key, "department", "__orvik__", dept_title});
      plan.nodes.push_back({group_id, "group", dept_key, group_title});
    }
    PlanStep step;
    step.number = plan.steps.size() + 1;
    step.node_id = group_id + "/step-" + std::to_string(step.number);
    step.title = std::move(title);
    step.verb = std::move(verb);
    step.department = dept_title;
    step.file = step_file(step.number);
    // Agents are listed after their group so a canvas finds the parent first.
    auto group_at =
        std::find_if(plan.nodes.begin(), plan.nodes.end(), [&](const PlanNode& n) { return n.node_id == group_id; });
    // Skips the agents already in the group, so they stay in step order even when other
    // departments' steps came between them.
    auto insert_at = group_at + 1;
    while (insert_at != plan.nodes.end() && insert_at->parent == group_id) ++insert_at;
    plan.nodes.insert(insert_at, PlanNode{step.node_id, "agent", group_id, step.title});
    plan.steps.push_back(std::move(step));
  };

  add_step("intake", "需求分析部", "需求组", "理解需求", "理解需求：" + first_chars(goal, 40));
  for (const std::string& clause : clauses) {
    const Department& department = department_of(clause);
    add_step(department.key, department.title, department.group, clause,
             std::string(department.action) + "：" + clause);
  }
  add_step("delivery", "交付部", "验收组", "汇总交付", "汇总交付：整理全部产物");

  // `deleting` has one entry per clause and the steps are the clauses plus two, so number - 2
  // stays in range once the first and last steps are ruled out.
  for (PlanStep& step : plan.steps) {
    bool framing_first = step.number == 1;
    bool last = step.number == plan.steps.size();
    // steps 2 .. n-1 are the clauses in order
    bool removes = !framing_first && !last && deleting[step.number - 2];
    // Strict asks for all but step 1, guarded for deletions and the delivery, open for deletions
    // alone.
    step.needs_approval =
        removes || (mode == PolicyMode::strict && !framing_first) || (mode == PolicyMode::guarded && last);
  }

  // first, so a short view of the thought still shows it
  plan.thought = "（每步都是本地模拟动作，只在私有临时目录写文本产物）\n目标：" + first_chars(goal, 200) + "\n拆解为 " +
                 std::to_string(plan.steps.size()) + " 步：";
  for (const PlanStep& step : plan.steps) {
    plan.thought += "\n" + std::to_string(step.number) + ". [" + step.department + "] " + step.title +
                    (step.needs_approval ? "（需审批）" : "");
  }
  plan.thought += "\n能力红线：" + std::string(policy_name(mode)) + "（删除类步骤总要审批）";
  return plan;
}

nlohmann::ordered_json node_json(const PlanNode& node) {
  return {{"node_id", node.node_id}, {"level", node.level}, {"parent", node.parent}, {"title", node.title}};
}

}  // namespace orvik::agent
