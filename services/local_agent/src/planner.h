#pragma once
// The agent's deterministic planner: a goal is cut into clauses, each clause
// becomes one step under a department chosen by its words, framed by an
// understanding step and a delivery step. The same goal and policy always
// give the same plan.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "local_agent/policy.h"

namespace orvik::agent {

// Clauses past this many are folded into the last one.
inline constexpr std::size_t kMaxClauseSteps = 8;

struct PlanNode {
  std::string node_id;  // "docs", "docs/team", "docs/team/step-2"
  std::string level;    // "department", "group" or "agent"
  std::string parent;   // a node_id, or "__orvik__" for a department
  std::string title;
};

struct PlanStep {
  std::size_t number = 0;  // 1-based, in execution order
  std::string node_id;     // its agent node
  std::string title;       // the clause, or the framing step's name
  std::string verb;        // what the now-doing line shows
  std::string department;  // title of its department
  std::string file;        // "step-01.md", inside the run's folder
  bool needs_approval = false;
};

struct Plan {
  std::string goal;
  std::vector<PlanNode> nodes;
  std::vector<PlanStep> steps;
  std::string thought;  // the plan told in a few lines
};

Plan plan_goal(std::string_view goal, PolicyMode mode);

// The goal's clauses, trimmed, empty ones dropped.
std::vector<std::string> split_goal(std::string_view goal);

nlohmann::ordered_json node_json(const PlanNode& node);

}  // namespace orvik::agent
