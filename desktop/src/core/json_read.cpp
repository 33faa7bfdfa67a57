#include "core/json_read.h"

#include <set>
#include <string>

namespace orvik {

using nlohmann::json;

namespace {

// First pass over the text: checks the structure against the rules without
// building anything, so a refused text costs no allocation of its values.
class StructureCheck : public nlohmann::json_sax<json> {
 public:
  explicit StructureCheck(const JsonReadRules& rules) : rules_(rules) {}

  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return enter(); }
  bool end_object() override { return leave(); }
  bool start_array(std::size_t) override { return enter(); }
  bool end_array() override { return leave(); }

  bool key(string_t& name) override {
    if (!rules_.unique_top_level_keys || depth_ != 1) return true;
    if (top_level_keys_.insert(name).second) return true;
    reason_ = "repeated top-level key";
    return false;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    reason_ = e.what();
    return false;
  }

  const std::string& reason() const { return reason_; }

 private:
  bool enter() {
    if (++depth_ <= rules_.max_depth) return true;
    reason_ = "nested deeper than " + std::to_string(rules_.max_depth) + " levels";
    return false;
  }
  bool leave() {
    --depth_;
    return true;
  }

  const JsonReadRules& rules_;
  std::size_t depth_ = 0;
  std::set<std::string> top_level_keys_;
  std::string reason_;
};

}  // namespace

Result<json> read_json(std::string_view text, const JsonReadRules& rules) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") return fail("byte order mark before the JSON text");
  StructureCheck check(rules);
  if (!json::sax_parse(text.begin(), text.end(), &check)) return fail(check.reason());
  return json::parse(text.begin(), text.end());
}

}  // namespace orvik
