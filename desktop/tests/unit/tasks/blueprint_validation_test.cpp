/*
 * Checks validate_blueprint by its exact error texts and the two character-class helpers by plain
 * true or false. The documents start from one that is accepted and mostly get a single change, so
 * the expected text belongs to that change. Small builders make the changes on copies, and a table
 * pairs the builders with the text expected, an empty one meaning acceptance. Where a document has
 * two faults, the text also fixes which check comes first.
 */
#include "commands/tasks/blueprint_validation.h"

#include <gtest/gtest.h>

namespace orvik {
namespace {

using nlohmann::json;

// The extra_must_contain key is not one the cases test for, and the document passes with it.
json base_document() {
  return json{{"schema", "orvik.blueprint.v1"},
              {"goal", "汇总本周数据"},
              {"capabilities", {"data.numbers", "office.summary"}},
              {"extra_must_contain", {"x"}}};
}

// Both capabilities are declared in the base document, which the steps need to pass. The entry
// nowhere names no step and is accepted all the same: needs is checked for its type, not for its
// targets.
json two_steps() {
  return json::array({{{"step_id", "collect"}, {"capability", "data.numbers"}},
                      {{"step_id", "report"}, {"capability", "office.summary"}, {"needs", {"collect", "nowhere"}}}});
}

// The document is a function, so it is built only when its case runs.
struct Case {
  const char* name;
  std::function<json()> document;
  std::string expected;  // "" = accepted
};

std::string outcome(const json& doc) {
  Status s = validate_blueprint(doc);
  return s.ok() ? "" : s.error();
}

// Works on its own copy, so the caller's document stays as it was; an existing key is overwritten
// and a missing one added.
json with(json doc, const char* key, json value) {
  doc[key] = std::move(value);
  return doc;
}

json with_steps(json steps) { return with(base_document(), "steps", std::move(steps)); }

json step_edit(std::size_t index, const char* key, json value) {
  json steps = two_steps();
  // A discarded value stands for removing the key. Null cannot serve for that, since a key set to
  // null is a case of its own, as with inputs.
  if (value.is_discarded()) {
    steps[index].erase(key);
  } else {
    steps[index][key] = std::move(value);
  }
  return with_steps(steps);
}

// The ids s0, s1 and so on are distinct, so only the number of steps can fail. The steps share one
// capability, which is allowed.
json many_steps(std::size_t n) {
  json steps = json::array();
  for (std::size_t i = 0; i < n; ++i)
    steps.push_back({{"step_id", "s" + std::to_string(i)}, {"capability", "data.numbers"}});
  return with_steps(steps);
}

// The keys k0, k1 and so on are distinct and well formed, which leaves the length of the list as
// the only rule at stake.
json keys(std::size_t n) {
  json list = json::array();
  for (std::size_t i = 0; i < n; ++i) list.push_back("k" + std::to_string(i));
  return with(base_document(), "capabilities", list);
}

const json kDiscard = json::value_t::discarded;

TEST(ValidateBlueprint, ChecksInOrderWithExactTexts) {
  // One byte for the a and 40 * 3 for the rest make 121 bytes, though only 41 characters.
  const std::string cjk41 = "a" + [] {
    std::string s;
    for (int i = 0; i < 40; ++i) s += "中";
    return s;
  }();
  // The error text shows at most 60 bytes of a key. The a and 19 characters take 1 + 19 * 3 = 58;
  // a twentieth would end at byte 61, so the cut falls before it and no character is split.
  const std::string cjk19 = "a" + [] {
    std::string s;
    for (int i = 0; i < 19; ++i) s += "中";
    return s;
  }();
  // Limits are tested on both sides, such as 120 and 121 for the name or 50 and 51 steps. Blanks
  // around the goal are trimmed before it is measured, so 4000 letters between blanks pass. A name
  // that is not a string is let through.
  const Case cases[] = {
      {"minimal document", [] { return base_document(); }, ""},
      {"array", [] { return json::array(); }, "ARGS_INVALID: payload 需对象"},
      {"null", [] { return json(); }, "ARGS_INVALID: payload 需对象"},
      {"schema with trailing blank", [] { return with(base_document(), "schema", "orvik.blueprint.v1 "); },
       "ARGS_INVALID: payload.schema 必须是 orvik.blueprint.v1"},
      {"schema upper case", [] { return with(base_document(), "schema", "ORVIK.BLUEPRINT.V1"); },
       "ARGS_INVALID: payload.schema 必须是 orvik.blueprint.v1"},
      {"goal blanks", [] { return with(base_document(), "goal", " \u3000 "); },
       "ARGS_INVALID: payload.goal 需 1..4000 字符"},
      {"goal missing",
       [] {
         // A missing goal gets the same text as a blank one.
         json d = base_document();
         d.erase("goal");
         return d;
       },
       "ARGS_INVALID: payload.goal 需 1..4000 字符"},
      {"goal 4000 ascii with blanks around",
       [] { return with(base_document(), "goal", "  " + std::string(4000, 'g') + "\u3000"); }, ""},
      {"goal 1334 cjk",
       [] {
         std::string g;
         // 1334 * 3 = 4002 bytes, just over the limit of 4000, although the characters are far
         // fewer.
         for (int i = 0; i < 1334; ++i) g += "中";
         return with(base_document(), "goal", g);
       },
       "ARGS_INVALID: payload.goal 需 1..4000 字符"},
      {"name 120", [] { return with(base_document(), "name", std::string(120, 'n')); }, ""},
      {"name 121", [] { return with(base_document(), "name", std::string(121, 'n')); },
       "ARGS_INVALID: payload.name 需 ≤120 字符"},
      {"name number", [] { return with(base_document(), "name", 42); }, ""},
      {"capabilities empty", [] { return with(base_document(), "capabilities", json::array()); },
       "ARGS_INVALID: capabilities 需 1..200 项数组"},
      {"capabilities 200", [] { return keys(200); }, ""},
      {"capabilities 201", [] { return keys(201); }, "ARGS_INVALID: capabilities 需 1..200 项数组"},
      {"capability number before a bad key",
       [] {
         // Both entries are wrong; the reply must be the one for the number, not the one for BAD.
         return with(base_document(), "capabilities", {1, "BAD"});
       },
       "ARGS_INVALID: 能力键需字符串"},
      {"capability upper case", [] { return with(base_document(), "capabilities", {"Data.numbers"}); },
       "ARGS_INVALID: 能力键非法: Data.numbers"},
      {"capability 121 letters shown to 60",
       [] { return with(base_document(), "capabilities", {std::string(121, 'a')}); },
       "ARGS_INVALID: 能力键非法: " + std::string(60, 'a')},
      {"capability cut on a whole character", [cjk41] { return with(base_document(), "capabilities", {cjk41}); },
       "ARGS_INVALID: 能力键非法: " + cjk19},
      {"capability twice",
       [] {
         return with(base_document(), "capabilities", {"data.numbers", "data.numbers"});
       },
       "ARGS_INVALID: 能力键重复: data.numbers"},
      {"two steps", [] { return with_steps(two_steps()); }, ""},
      {"steps null", [] { return with_steps(json()); }, "ARGS_INVALID: steps 需 2..50 步数组"},
      {"one step",
       [] {
         json s = two_steps();
         // One step is left. A list with the wrong number of steps gets a longer text, with a hint
         // on single steps, than a value that is no list, such as the null above.
         s.erase(1);
         return with_steps(s);
       },
       "ARGS_INVALID: steps 需 2..50 步数组（单步用 capabilities 单能力链）"},
      {"50 steps", [] { return many_steps(50); }, ""},
      {"51 steps", [] { return many_steps(51); },
       "ARGS_INVALID: steps 需 2..50 步数组（单步用 capabilities 单能力链）"},
      {"step not object",
       [] {
         json s = two_steps();
         // The first step stays valid, so the index in the text, counted from 0, is 1.
         s[1] = "x";
         return with_steps(s);
       },
       "ARGS_INVALID: steps[1] 需对象"},
      {"second step without id", [] { return step_edit(1, "step_id", kDiscard); },
       "ARGS_INVALID: steps[1].step_id 需小写 slug（1..64）"},
      {"step id with dot", [] { return step_edit(0, "step_id", "a.b"); },
       "ARGS_INVALID: steps[0].step_id 需小写 slug（1..64）"},
      {"step id leading underscore", [] { return step_edit(0, "step_id", "_produce"); },
       "ARGS_INVALID: steps[0].step_id 需小写 slug（1..64）"},
      {"step id 64", [] { return step_edit(0, "step_id", std::string(64, 'p')); }, ""},
      {"step id 65", [] { return step_edit(0, "step_id", std::string(65, 'p')); },
       "ARGS_INVALID: steps[0].step_id 需小写 slug（1..64）"},
      {"step id twice", [] { return step_edit(0, "step_id", "report"); }, "ARGS_INVALID: step_id 重复: report"},
      {"undeclared capability", [] { return step_edit(1, "capability", "office.other"); },
       "ARGS_INVALID: 步骤 report 引用了未在 capabilities 声明的能力"},
      {"inputs null", [] { return step_edit(1, "inputs", json()); }, "ARGS_INVALID: 步骤 report 的 inputs 需对象"},
      {"inputs object", [] { return step_edit(1, "inputs", json::object()); }, ""},
      {"needs empty", [] { return step_edit(1, "needs", json::array()); }, ""},
      {"needs with number",
       [] {
         // The string a names no step, yet the error comes from the number beside it.
         return step_edit(1, "needs", {"a", 1});
       },
       "ARGS_INVALID: 步骤 report 的 needs 需字符串数组"},
      {"needs string", [] { return step_edit(1, "needs", "collect"); },
       "ARGS_INVALID: 步骤 report 的 needs 需字符串数组"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(c.document()), c.expected) << c.name;
}

// Capability keys may contain dots, while the table above refuses a dot in a step id. A step id
// may start with a digit, but not with a hyphen or an underscore. Upper case is refused in both,
// and so is a letter outside ASCII in a key.
TEST(ValidateBlueprint, CharacterClasses) {
  EXPECT_TRUE(is_capability_key("office.summary_v2-x"));
  EXPECT_FALSE(is_capability_key(""));
  EXPECT_FALSE(is_capability_key("a b"));
  EXPECT_FALSE(is_capability_key("ä"));
  EXPECT_TRUE(is_step_slug("0step-a_b"));
  EXPECT_FALSE(is_step_slug("-step"));
  EXPECT_FALSE(is_step_slug("Step"));
}

}  // namespace
}  // namespace orvik
