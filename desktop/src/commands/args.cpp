/*
 * Turns the page's JSON arguments into C++ values and words the refusal when one does not fit. A
 * getter asks lookup for the value, checks its JSON type and returns a copy. A misfit goes to
 * reject, which throws InvalidArgs, so callers need no error check after a getter. Nothing here
 * changes the stored object: getters can run in any order or twice, and the order only decides
 * which bad argument is reported first.
 */
#include "commands/args.h"

#include <algorithm>

namespace orvik {

using nlohmann::json;

namespace {

std::string describe(const json& value) {
  switch (value.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
    case json::value_t::number_float: return "floating point `" + value.dump() + "`";
    case json::value_t::string: return "string " + value.dump();
    case json::value_t::array: return "sequence";
    case json::value_t::object: return "map";
    default: return "value";
  }
}

}  // namespace

// For -5 and "u64" the text is "invalid value: integer `-5`, expected u64"; 1.5 takes the last
// return and becomes "invalid type: floating point `1.5`, expected u64".
std::string type_mismatch(const json& value, std::string_view expected) {
  // A negative whole number has the right kind but the wrong range.
  if (value.is_number_integer() && !value.is_number_unsigned() && expected == "u64")
    return "invalid value: " + describe(value) + ", expected u64";
  return "invalid type: " + describe(value) + ", expected " + std::string(expected);
}

Args::Args(std::string command, std::optional<json> object, std::vector<std::string> unreadable)
    : command_(std::move(command)), object_(std::move(object)), unreadable_(std::move(unreadable)) {}

void Args::reject(std::string_view key, const std::string& reason) const {
  throw InvalidArgs("invalid args `" + std::string(key) + "` for command `" + command_ + "`: " + reason);
}

// A raw-bytes call is refused even for an optional key. An argument value that is not an object,
// such as an array, counts as having no keys. The returned pointer reaches into object_, so it
// must not outlive this Args.
const json* Args::lookup(std::string_view key, bool required) const {
  if (!object_)
    reject(key, "command " + command_ + " expected a value for key " + std::string(key) +
                    " but the IPC call used a bytes payload");
  const json* found = nullptr;
  if (object_->is_object()) {
    auto it = object_->find(key);
    if (it != object_->end()) found = &*it;
  }
  if (found == nullptr && required) reject(key, "command " + command_ + " missing required key " + std::string(key));
  // Runs for optional keys too: an unreadable value that is present is an error, not an absent
  // argument.
  if (found != nullptr && std::find(unreadable_.begin(), unreadable_.end(), key) != unreadable_.end())
    reject(key, std::string(kLoneSurrogateReason));
  return found;
}

std::string Args::string(std::string_view key) const {
  const json* v = lookup(key, true);
  if (!v->is_string()) reject(key, type_mismatch(*v, "a string"));
  return v->get<std::string>();
}

std::optional<std::string> Args::optional_string(std::string_view key) const {
  const json* v = lookup(key, false);
  if (v == nullptr || v->is_null()) return std::nullopt;
  if (!v->is_string()) reject(key, type_mismatch(*v, "a string"));
  return v->get<std::string>();
}

std::optional<bool> Args::optional_bool(std::string_view key) const {
  const json* v = lookup(key, false);
  if (v == nullptr || v->is_null()) return std::nullopt;
  if (!v->is_boolean()) reject(key, type_mismatch(*v, "a boolean"));
  return v->get<bool>();
}

std::uint64_t Args::integer(std::string_view key) const {
  const json* v = lookup(key, true);
  // The reader keeps whole numbers without fraction or exponent as integers;
  // 1.0, 1e2 and anything beyond 2^64 - 1 come out as floating point.
  if (!v->is_number_unsigned()) reject(key, type_mismatch(*v, "u64"));
  return v->get<std::uint64_t>();
}

std::optional<std::uint64_t> Args::optional_integer(std::string_view key) const {
  const json* v = lookup(key, false);
  if (v == nullptr || v->is_null()) return std::nullopt;
  return integer(key);
}

// No null check is needed, because a required lookup throws instead of returning nullptr. A key
// holding JSON null passes and yields a null json.
json Args::any_json(std::string_view key) const { return *lookup(key, true); }

std::optional<json> Args::optional_json(std::string_view key) const {
  const json* v = lookup(key, false);
  // An explicit null and a missing key give the same nullopt, so callers cannot tell them apart.
  if (v == nullptr || v->is_null()) return std::nullopt;
  return *v;
}

std::optional<std::vector<std::string>> Args::optional_string_list(std::string_view key) const {
  const json* v = lookup(key, false);
  if (v == nullptr || v->is_null()) return std::nullopt;
  if (!v->is_array()) reject(key, type_mismatch(*v, "a sequence"));
  std::vector<std::string> out;
  out.reserve(v->size());
  for (const json& item : *v) {
    // One bad item refuses the whole list, and the reason describes the item: ["a", 5] gives
    // "invalid type: integer `5`, expected a string". An empty array yields an empty vector, not
    // nullopt.
    if (!item.is_string()) reject(key, type_mismatch(item, "a string"));
    out.push_back(item.get<std::string>());
  }
  return out;
}

}  // namespace orvik
