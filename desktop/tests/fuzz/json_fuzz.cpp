// libFuzzer target: the strict JSON reader with its depth cap, in both its
// orders of keys and with lone surrogates marked, and the reading of a
// command call's message over it. Input: one rules byte (low four bits: the
// depth cap, unless bit 4 asks for the default of 128; bit 5: unique
// top-level keys), then the text. Checked against nlohmann's own validator,
// which builds nothing and nests no calls: valid JSON nested deeper than the
// cap is refused with the cap's reason; valid JSON within it is read (unless
// a rule refuses it); what is read writes out and reads back equal; the
// ordered reading reads what the other does; a text read only with its lone
// surrogates marked is one the parser refuses for a surrogate, and each mark
// points into what was read.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/call_message.h"
#include "core/json_read.h"

namespace {

using nlohmann::json;

[[noreturn]] void fault(const char* what, const std::string& detail = "") {
  std::fprintf(stderr, "json fuzz: %s %s\n", what, detail.c_str());
  std::abort();
}

// nlohmann's validator takes a NUL byte for the end of the text; no JSON
// text holds one.
bool valid_json(std::string_view text) { return text.find('\0') == std::string_view::npos && json::accept(text); }

// How deep arrays and objects nest in a JSON text (in a valid one exactly).
std::size_t nesting(std::string_view text) {
  std::size_t depth = 0, deepest = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

// Whether a top-level object names a key twice, seen by nlohmann's SAX
// interface (its keys as written, before the DOM keeps one of them).
struct TopLevelKeys : nlohmann::json_sax<json> {
  std::size_t depth = 0;
  std::set<std::string> seen;
  bool repeated = false;
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return ++depth, true; }
  bool end_object() override { return --depth, true; }
  bool start_array(std::size_t) override { return ++depth, true; }
  bool end_array() override { return --depth, true; }
  bool key(string_t& name) override {
    if (depth == 1 && !seen.insert(name).second) repeated = true;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
};

bool repeats_top_level_key(std::string_view text) {
  TopLevelKeys keys;
  json::sax_parse(text, &keys);
  return keys.repeated;
}

std::size_t value_depth(const json& value) {
  if (!value.is_structured()) return 0;
  std::size_t deepest = 0;
  for (const auto& item : value) deepest = std::max(deepest, value_depth(item));
  return deepest + 1;
}

void check_read_json(std::string_view text, const orvik::JsonReadRules& rules) {
  auto read = orvik::read_json(text, rules);
  bool valid = valid_json(text);
  bool bom = text.starts_with("\xEF\xBB\xBF");
  if (bom) {
    if (read || read.error() != "byte order mark before the JSON text") fault("a byte order mark read");
    return;
  }
  if (!valid) {
    if (read) fault("invalid JSON read");
    return;
  }
  bool too_deep = nesting(text) > rules.max_depth;
  bool repeated = rules.unique_top_level_keys && repeats_top_level_key(text);
  if (!too_deep && !repeated) {
    if (!read) fault("valid JSON refused:", read.error());
  } else if (read) {
    fault(too_deep ? "JSON nested past the cap read" : "a repeated top-level key read");
  } else if (!(too_deep && read.error() == orvik::too_deep_reason(rules.max_depth)) &&
             !(repeated && read.error() == "repeated top-level key")) {
    fault("refused with another reason:", read.error());
  }
  if (!read) return;
  if (value_depth(*read) > rules.max_depth) fault("a value deeper than the cap");
  std::string written = read->dump();
  auto again = orvik::read_json(written, rules);
  if (!again) fault("the written value does not read back:", again.error());
  if (*again != *read || again->dump() != written) fault("the written value reads back as another");
}

void check_ordered(std::string_view text, const orvik::JsonReadRules& rules) {
  auto plain = orvik::read_json(text, rules);
  auto ordered = orvik::read_ordered_json(text, rules);
  if (plain.ok() != ordered.ok()) fault("the two orders read differently");
  if (!plain) {
    if (plain.error() != ordered.error()) fault("the two orders refused with reasons apart:", ordered.error());
    return;
  }
  auto again = orvik::read_json(ordered->dump());
  if (!again || *again != *plain) fault("the ordered reading read another value");
}

// Refused for a lone surrogate, or a surrogate that nothing pairs, by the parser.
bool refused_for_a_surrogate(std::string_view text, const orvik::JsonReadRules& rules) {
  auto read = orvik::read_json(text, rules);
  return !read && read.error().find("surrogate") != std::string::npos;
}

void check_marked(std::string_view text, const orvik::JsonReadRules& rules) {
  auto plain = orvik::read_json(text, rules);
  auto marked = orvik::read_json_marking_lone_surrogates(text, rules);
  if (plain) {
    if (!marked || !marked->lone_surrogates.empty() || marked->value != *plain) fault("a whole text marked");
    return;
  }
  if (!marked) return;
  if (marked->lone_surrogates.empty() || !refused_for_a_surrogate(text, rules))
    fault("a text read with marks that the parser refuses otherwise:", plain.error());
  for (const auto& at : marked->lone_surrogates) {
    if (!marked->value.contains(at)) fault("a mark that points nowhere:", at.to_string());
  }
}

// A message is read one level deeper than its arguments may nest.
void check_call_message(std::string_view text) {
  constexpr std::string_view kTooDeep = "ARGS_INVALID: arguments nested deeper than 128 levels";
  auto message = orvik::read_call_message(text, "not json");
  bool too_deep = nesting(text) > orvik::kArgsMaxDepth + 1;
  bool valid = valid_json(text) && !text.starts_with("\xEF\xBB\xBF");
  if (message && !message->unreadable_args.empty()) {
    if (valid || !refused_for_a_surrogate(text, {.max_depth = orvik::kArgsMaxDepth + 1}))
      fault("arguments unreadable in a message the parser reads");
    return;
  }
  if (!valid) {
    // Reading stops at the first fault: the depth when it comes first.
    if (message) fault("a message that is no JSON read");
    if (message.error() != "not json" && !(too_deep && message.error() == kTooDeep))
      fault("a message that is no JSON refused with:", message.error());
    return;
  }
  if (too_deep != !message) fault("a message read or refused against its depth");
  if (too_deep && message.error() != kTooDeep) fault("a deep message refused with:", message.error());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  orvik::JsonReadRules rules;
  if ((data[0] & 0x10) == 0) rules.max_depth = data[0] & 0x0f;
  rules.unique_top_level_keys = (data[0] & 0x20) != 0;
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  check_read_json(text, rules);
  check_ordered(text, rules);
  check_marked(text, rules);
  check_call_message(text);
  return 0;
}
