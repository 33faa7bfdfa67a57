/*
 * Checks a blueprint from the outside in and stops at the first fault, which becomes an
 * ARGS_INVALID text. The top-level members come first, then the capability list, then the steps.
 * The keys collected from the capability list form the set that each step's capability must belong
 * to, so that list has to be checked before the steps. The payload is only read, and nothing is
 * kept between calls.
 */
#include "commands/tasks/blueprint_validation.h"

#include <set>
#include <string>

#include "core/error_text.h"
#include "core/json_members.h"
#include "core/utf8.h"
#include "contract/texts.h"

namespace orvik {

using nlohmann::json;

namespace {

constexpr std::string_view kSchema = "orvik.blueprint.v1";

bool lower_or_digit(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

ErrorText invalid(std::string_view detail) { return error_text(ErrorCode::ArgsInvalid, detail); }

Status validate_steps(const json& steps, const std::set<std::string>& declared) {
  if (!steps.is_array()) return invalid("steps 需 2..50 步数组");
  if (steps.size() < 2 || steps.size() > 50) return invalid(texts::kStepsCount);
  std::set<std::string> seen;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const json& step = steps[i];
    if (!step.is_object()) return invalid("steps[" + std::to_string(i) + "] 需对象");
    std::string id = string_member_or(step, "step_id", "");
    if (!is_step_slug(id)) return invalid("steps[" + std::to_string(i) + "].step_id 需小写 slug（1..64）");
    // insert reports false in `second` when the id is already there, so one call both tests and
    // records it.
    if (!seen.insert(id).second) return invalid("step_id 重复: " + id);
    // A missing capability reads as "", which is never declared because is_capability_key refuses
    // empty keys, so it fails here too.
    if (declared.count(string_member_or(step, "capability", "")) == 0)
      return invalid("步骤 " + id + " 引用了未在 capabilities 声明的能力");
    // `inputs` may be left out, but a null is refused like any other non-object.
    if (auto it = step.find("inputs"); it != step.end() && !it->is_object())
      return invalid("步骤 " + id + " 的 inputs 需对象");
    // An absent or empty `needs` passes; one entry that is not a string refuses the list.
    if (auto it = step.find("needs"); it != step.end()) {
      bool strings = it->is_array();
      if (strings)
        for (const json& need : *it) strings = strings && need.is_string();
      if (!strings) return invalid("步骤 " + id + " 的 needs 需字符串数组");
    }
  }
  return done();
}

}  // namespace

bool is_capability_key(std::string_view text) {
  if (text.empty() || text.size() > 120) return false;
  for (char c : text)
    if (!lower_or_digit(c) && c != '-' && c != '.' && c != '_') return false;
  return true;
}

bool is_step_slug(std::string_view text) {
  if (text.empty() || text.size() > 64) return false;
  // "a_" passes while "_a" does not.
  if (!lower_or_digit(text.front())) return false;
  for (char c : text)
    if (!lower_or_digit(c) && c != '_' && c != '-') return false;
  return true;
}

Status validate_blueprint(const json& payload) {
  if (!payload.is_object()) return invalid(texts::kPayloadObject);
  auto schema = payload.find("schema");
  // The type test must come before get_ref, which throws on a value that is not a string.
  if (schema == payload.end() || !schema->is_string() || schema->get_ref<const std::string&>() != kSchema)
    return invalid(texts::kPayloadSchema);
  std::string goal = string_member_or(payload, "goal", "");
  // This is a view into `goal`, which must outlive it; the limit counts bytes.
  std::string_view trimmed_goal = trim(goal);
  if (trimmed_goal.empty() || trimmed_goal.size() > 4000) return invalid(texts::kPayloadGoalLength);
  if (auto name = payload.find("name");
      name != payload.end() && name->is_string() && name->get_ref<const std::string&>().size() > 120)
    return invalid(texts::kPayloadNameLength);

  auto capabilities = payload.find("capabilities");
  if (capabilities == payload.end() || !capabilities->is_array() || capabilities->empty() || capabilities->size() > 200)
    return invalid(texts::kCapabilitiesCount);
  std::set<std::string> declared;
  for (const json& key : *capabilities) {
    if (!key.is_string()) return invalid("能力键需字符串");
    const std::string& text = key.get_ref<const std::string&>();
    // A refused key can have any length, so it is cut for the message; a repeated one has already
    // passed the 120-byte limit.
    if (!is_capability_key(text)) return invalid("能力键非法: " + std::string(utf8_prefix_bytes(text, 60)));
    if (!declared.insert(text).second) return invalid("能力键重复: " + text);
  }

  auto steps = payload.find("steps");
  // A blueprint without steps is accepted; the count of 2 to 50 applies only once the member
  // exists.
  if (steps == payload.end()) return done();
  return validate_steps(*steps, declared);
}

}  // namespace orvik
