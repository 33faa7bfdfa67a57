/*
 * Turns a task submission's options into one JSON intent, checking them in a fixed order and
 * returning at the first fault. The goal goes in as given, so trimming it and refusing an empty
 * one are left to the caller. Absent or blank options leave no key behind.
 */
#include "commands/tasks/task_validation.h"

#include "core/error_text.h"
#include "core/utf8.h"
#include "contract/texts.h"

namespace orvik {

using nlohmann::json;

bool is_named_capability(const json& capability) {
  if (!capability.is_object()) return false;
  auto name = capability.find("name");
  return name != capability.end() && name->is_string() && !name->get_ref<const std::string&>().empty();
}

Result<json> validate_task_submit(const std::string& goal, const std::vector<std::string>& grant_refs,
                                  const std::optional<json>& inputs, const std::optional<json>& capability,
                                  bool background, const std::optional<std::string>& prepared_id) {
  json intent = {{"kind", "submit_goal"}, {"text", goal}};

  json grants = json::array();
  for (const std::string& ref : grant_refs) {
    // Blank refs are dropped before the limits apply: {" a ", "", "b"} becomes ["a", "b"], and
    // nine refs with one blank still pass as eight.
    std::string_view trimmed = trim(ref);
    if (!trimmed.empty()) grants.push_back(std::string(trimmed));
  }
  if (!grants.empty()) {
    bool too_long = false;
    for (const json& g : grants) too_long = too_long || g.get_ref<const std::string&>().size() > 128;
    if (grants.size() > 8 || too_long) return error_text(ErrorCode::ArgsInvalid, "grantRefs 至多 8 项且每项 ≤128 字符");
    intent["grant_refs"] = std::move(grants);
  }

  if (inputs) {
    if (!inputs->is_object()) return error_text(ErrorCode::ArgsInvalid, texts::kInputsObject);
    intent["inputs"] = *inputs;
  }
  if (capability) {
    // Checked even when a prepared id will drop the capability below, so a malformed one fails the
    // submission either way.
    if (!is_named_capability(*capability)) return error_text(ErrorCode::ArgsInvalid, "capability 需含 name 的对象");
    intent["capability"] = *capability;
  }
  if (background) intent["background"] = true;

  // A blank id counts as none, and the intent then keeps its own inputs and capability.
  if (!prepared_id || trim(*prepared_id).empty()) return intent;
  if (prepared_id->size() > 128) return error_text(ErrorCode::ArgsInvalid, "preparedId 需 ≤128 字符");
  intent["prepared_id"] = std::string(trim(*prepared_id));
  // The preparation already fixes the capability and its inputs.
  intent.erase("capability");
  intent.erase("inputs");
  intent.erase("acceptance_spec");
  return intent;
}

}  // namespace orvik
