#include "core/json_read.h"

#include <set>
#include <string>

namespace orvik {

using nlohmann::json;

namespace {

// Builds the value in the one pass over the text and refuses, as it goes,
// what the rules forbid; the parser stops at the first refusal.
class RuledDomBuilder {
 public:
  using Dom = nlohmann::detail::json_sax_dom_parser<json>;
  using number_integer_t = json::number_integer_t;
  using number_unsigned_t = json::number_unsigned_t;
  using number_float_t = json::number_float_t;
  using string_t = json::string_t;
  using binary_t = json::binary_t;

  RuledDomBuilder(json& result, const JsonReadRules& rules) : dom_(result, false), rules_(rules) {}

  bool null() { return dom_.null(); }
  bool boolean(bool value) { return dom_.boolean(value); }
  bool number_integer(number_integer_t value) { return dom_.number_integer(value); }
  bool number_unsigned(number_unsigned_t value) { return dom_.number_unsigned(value); }
  bool number_float(number_float_t value, const string_t& text) { return dom_.number_float(value, text); }
  bool string(string_t& value) { return dom_.string(value); }
  bool binary(binary_t& value) { return dom_.binary(value); }
  bool start_object(std::size_t size) { return enter() && dom_.start_object(size); }
  bool end_object() { return leave() && dom_.end_object(); }
  bool start_array(std::size_t size) { return enter() && dom_.start_array(size); }
  bool end_array() { return leave() && dom_.end_array(); }

  bool key(string_t& name) {
    if (rules_.unique_top_level_keys && depth_ == 1 && !top_level_keys_.insert(name).second) {
      reason_ = "repeated top-level key";
      return false;
    }
    return dom_.key(name);
  }

  template <class Exception>
  bool parse_error(std::size_t, const std::string&, const Exception& e) {
    reason_ = e.what();
    return false;
  }

  const std::string& reason() const { return reason_; }

 private:
  bool enter() {
    if (++depth_ <= rules_.max_depth) return true;
    reason_ = too_deep_reason(rules_.max_depth);
    return false;
  }
  bool leave() {
    --depth_;
    return true;
  }

  Dom dom_;
  const JsonReadRules& rules_;
  std::size_t depth_ = 0;
  std::set<std::string> top_level_keys_;
  std::string reason_;
};

}  // namespace

std::string too_deep_reason(std::size_t max_depth) {
  return "nested deeper than " + std::to_string(max_depth) + " levels";
}

Result<json> read_json(std::string_view text, const JsonReadRules& rules) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") return fail("byte order mark before the JSON text");
  // nlohmann's lexer takes a NUL byte for the end of the text, and would read
  // what comes before one as the whole of it.
  if (text.find('\0') != std::string_view::npos) return fail("NUL byte in the JSON text");
  json result;
  RuledDomBuilder builder(result, rules);
  if (!json::sax_parse(text.begin(), text.end(), &builder)) return fail(builder.reason());
  return result;
}

}  // namespace orvik
