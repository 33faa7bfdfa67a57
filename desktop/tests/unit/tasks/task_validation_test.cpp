/*
 * Checks the building of a submit intent by calling validate_task_submit directly, with no runner
 * or backend. Each result is flattened to one string, either the intent as JSON or the error text,
 * so accepted and refused input can share a table. The cases cover what is trimmed, what is left
 * out of the intent and which limits apply before trimming.
 */
#include "commands/tasks/task_validation.h"

#include <gtest/gtest.h>

namespace orvik {
namespace {

using nlohmann::json;

// dump() writes object keys in sorted order, so the expected strings do not depend on the order in
// which fields were set.
std::string text(const Result<json>& r) { return r.ok() ? r.value().dump() : r.error(); }

TEST(ValidateTaskSubmit, BuildsTheIntent) {
  // Grants are trimmed, blank ones dropped and the rest kept in the caller's order: " G ", "", "A"
  // becomes G, A.
  auto r = validate_task_submit("目标", {" G ", "", "A"}, json{{"b", 1}, {"a", 2}}, json{{"name", "cap"}, {"v", 1}},
                                true, std::nullopt);
  EXPECT_EQ(
      text(r),
      R"({"background":true,"capability":{"name":"cap","v":1},"grant_refs":["G","A"],"inputs":{"a":2,"b":1},"kind":"submit_goal","text":"目标"})");
}

TEST(ValidateTaskSubmit, RefusalsAndEdges) {
  std::vector<std::string> nine(9, "g");
  struct Case {
    const char* name;
    Result<json> got;
    std::string expected;
  };
  // The calls run while the table is being built; the loop only compares. A capability name must
  // be non-empty but is not trimmed, so a single space passes. A prepared id removes capability
  // and inputs from the intent, yet bad inputs are still refused. Its length is measured before
  // trimming: 5 + 120 + 5 gives 130 bytes, over 128, although the 120 left after trimming would
  // fit.
  const Case cases[] = {
      {"no grants, empty inputs kept", validate_task_submit("t", {}, json::object(), std::nullopt, false, std::nullopt),
       R"({"inputs":{},"kind":"submit_goal","text":"t"})"},
      {"blank grants dropped",
       validate_task_submit("t", {" ", "\u3000"}, std::nullopt, std::nullopt, false, std::nullopt),
       R"({"kind":"submit_goal","text":"t"})"},
      {"nine grants", validate_task_submit("t", nine, std::nullopt, std::nullopt, false, std::nullopt),
       "ARGS_INVALID: grantRefs 至多 8 项且每项 ≤128 字符"},
      {"grant of 129 bytes",
       validate_task_submit("t", {std::string(129, 'g')}, std::nullopt, std::nullopt, false, std::nullopt),
       "ARGS_INVALID: grantRefs 至多 8 项且每项 ≤128 字符"},
      {"inputs array", validate_task_submit("t", {}, json::array(), std::nullopt, false, std::nullopt),
       "ARGS_INVALID: inputs 需对象"},
      {"capability empty name", validate_task_submit("t", {}, std::nullopt, json{{"name", ""}}, false, std::nullopt),
       "ARGS_INVALID: capability 需含 name 的对象"},
      {"capability blank name passes",
       validate_task_submit("t", {}, std::nullopt, json{{"name", " "}}, false, std::nullopt),
       R"({"capability":{"name":" "},"kind":"submit_goal","text":"t"})"},
      {"prepared id drops capability and inputs",
       validate_task_submit("t", {}, json::object(), json{{"name", "c"}}, false, std::string(" p-1 ")),
       R"({"kind":"submit_goal","prepared_id":"p-1","text":"t"})"},
      {"prepared id still checks inputs", validate_task_submit("t", {}, json(1), std::nullopt, false, std::string("p")),
       "ARGS_INVALID: inputs 需对象"},
      {"blank prepared id counts as absent",
       validate_task_submit("t", {}, json::object(), std::nullopt, false, std::string("  ")),
       R"({"inputs":{},"kind":"submit_goal","text":"t"})"},
      {"prepared id 130 bytes before trimming",
       validate_task_submit("t", {}, std::nullopt, std::nullopt, false,
                            std::string(5, ' ') + std::string(120, 'p') + std::string(5, ' ')),
       "ARGS_INVALID: preparedId 需 ≤128 字符"},
  };
  for (const Case& c : cases) EXPECT_EQ(text(c.got), c.expected) << c.name;
}

}  // namespace
}  // namespace orvik
