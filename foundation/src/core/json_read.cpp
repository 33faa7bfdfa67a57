#include "core/json_read.h"

#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/json_strings.h"

namespace orvik {

using nlohmann::json;

namespace {

using json_strings::CutText;

// Where the strings patched for lone surrogates were: asked for by their
// ordinals, found as pointers into the value.
struct LoneSurrogateMarks {
  std::span<const std::size_t> ordinals;
  std::vector<json::json_pointer> found;
};

// The value built in place as the parser hands it over. Each text is moved
// in, the parser's own copy of it spent, rather than copied once more: a
// reply's long clip would be copied twice over otherwise.
template <class Value>
class DomTree {
 public:
  explicit DomTree(Value& root) : root_(root) {}

  template <class Given>
  bool put(Given&& given) {
    place(Value(std::forward<Given>(given)));
    return true;
  }
  bool open(typename Value::value_t kind) {
    open_.push_back(place(Value(kind)));
    return true;
  }
  bool close() {
    open_.pop_back();
    return true;
  }
  // A repeated key's later value replaces the earlier one.
  bool key(const typename Value::string_t& name) {
    member_ = &(*open_.back())[name];
    return true;
  }

 private:
  // Only the innermost open value grows, so the places of those around it hold.
  Value* place(Value&& value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Value& parent = *open_.back();
    if (parent.is_array()) {
      auto& elements = parent.template get_ref<typename Value::array_t&>();
      elements.push_back(std::move(value));
      return &elements.back();
    }
    *member_ = std::move(value);
    return member_;
  }

  Value& root_;
  std::vector<Value*> open_;
  Value* member_ = nullptr;
};

// Builds the value in the one pass over the text and refuses, as it goes,
// what the rules forbid; the parser stops at the first refusal. It never
// holds a value deeper than the cap, so nothing after it recurses deeper.
template <class Value>
class RuledDomBuilder {
 public:
  using number_integer_t = typename Value::number_integer_t;
  using number_unsigned_t = typename Value::number_unsigned_t;
  using number_float_t = typename Value::number_float_t;
  using string_t = typename Value::string_t;
  using binary_t = typename Value::binary_t;
  using Kind = typename Value::value_t;

  RuledDomBuilder(Value& result, const JsonReadRules& rules, std::span<const CutText> cut, LoneSurrogateMarks* marks)
      : dom_(result), rules_(rules), cut_(cut), marks_(marks) {}

  bool null() { return begin_value() && dom_.put(nullptr); }
  bool boolean(bool v) { return begin_value() && dom_.put(v); }
  bool number_integer(number_integer_t v) { return begin_value() && dom_.put(v); }
  bool number_unsigned(number_unsigned_t v) { return begin_value() && dom_.put(v); }
  bool number_float(number_float_t v, const string_t&) { return begin_value() && dom_.put(v); }
  bool string(string_t& v) {
    begin_value();
    const bool cut = next_cut_ < cut_.size() && cut_[next_cut_].ordinal == strings_;
    string_token();
    if (cut) return dom_.put(string_t(cut_[next_cut_++].content));
    return dom_.put(std::move(v));
  }
  bool binary(binary_t& v) { return begin_value() && dom_.put(std::move(v)); }
  bool start_object(std::size_t) { return begin_value() && enter(Step::Kind::object) && dom_.open(Kind::object); }
  bool end_object() { return leave() && dom_.close(); }
  bool start_array(std::size_t) { return begin_value() && enter(Step::Kind::array) && dom_.open(Kind::array); }
  bool end_array() { return leave() && dom_.close(); }

  bool key(string_t& name) {
    if (rules_.unique_top_level_keys && depth_ == 1 && !top_level_keys_.insert(name).second) {
      reason_ = "repeated top-level key";
      return false;
    }
    if (marks_) path_.back().token = name;
    string_token();
    return dom_.key(name);
  }

  template <class Exception>
  bool parse_error(std::size_t, const std::string&, const Exception& e) {
    reason_ = e.what();
    return false;
  }

  const std::string& reason() const { return reason_; }

 private:
  // Where the builder is, kept only while marks are asked for.
  struct Step {
    enum class Kind { object, array } kind;
    std::size_t elements = 0;
    std::string token;  // of the member or element under way
  };

  // A value begins: in an array, the next element. Always true.
  bool begin_value() {
    if (marks_ && !path_.empty() && path_.back().kind == Step::Kind::array)
      path_.back().token = std::to_string(path_.back().elements++);
    return true;
  }

  void string_token() {
    if (marks_ && next_mark_ < marks_->ordinals.size() && marks_->ordinals[next_mark_] == strings_) {
      ++next_mark_;
      json::json_pointer here;
      for (const Step& step : path_) here /= step.token;
      marks_->found.push_back(std::move(here));
    }
    ++strings_;
  }

  bool enter(typename Step::Kind kind) {
    if (++depth_ > rules_.max_depth) {
      reason_ = too_deep_reason(rules_.max_depth);
      return false;
    }
    if (marks_) path_.push_back(Step{kind, 0, {}});
    return true;
  }
  bool leave() {
    --depth_;
    if (marks_) path_.pop_back();
    return true;
  }

  DomTree<Value> dom_;
  const JsonReadRules& rules_;
  std::span<const CutText> cut_;
  LoneSurrogateMarks* marks_;
  std::size_t next_cut_ = 0;
  std::size_t next_mark_ = 0;
  std::size_t strings_ = 0;  // string tokens handed over so far, keys included
  std::size_t depth_ = 0;
  std::vector<Step> path_;
  std::set<std::string> top_level_keys_;
  std::string reason_;
};

template <class Value>
Result<Value> read_value(std::string_view text, const JsonReadRules& rules, LoneSurrogateMarks* marks = nullptr) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") return fail("byte order mark before the JSON text");
  // nlohmann's lexer takes a NUL byte for the end of the text, and would read
  // what comes before one as the whole of it.
  if (text.find('\0') != std::string_view::npos) return fail("NUL byte in the JSON text");
  if (auto cut = json_strings::cut_long_texts(text)) {
    Value result;
    RuledDomBuilder<Value> builder(result, rules, cut->cut, marks);
    if (Value::sax_parse(cut->text.begin(), cut->text.end(), &builder)) return result;
    // The reason as the whole text gives it, its positions included.
    if (marks) marks->found.clear();
  }
  Value result;
  RuledDomBuilder<Value> builder(result, rules, {}, marks);
  if (!Value::sax_parse(text.begin(), text.end(), &builder)) return fail(builder.reason());
  return result;
}

}  // namespace

std::string too_deep_reason(std::size_t max_depth) {
  return "nested deeper than " + std::to_string(max_depth) + " levels";
}

Result<json> read_json(std::string_view text, const JsonReadRules& rules) { return read_value<json>(text, rules); }

Result<nlohmann::ordered_json> read_ordered_json(std::string_view text, const JsonReadRules& rules) {
  return read_value<nlohmann::ordered_json>(text, rules);
}

json read_own_json(std::string_view text) { return json::parse(text); }

Result<JsonWithLoneSurrogates> read_json_marking_lone_surrogates(std::string_view text, const JsonReadRules& rules) {
  auto patched = json_strings::patch_lone_surrogates(text);
  if (!patched) {
    auto value = read_json(text, rules);
    if (!value) return std::move(value).take_error();
    return JsonWithLoneSurrogates{std::move(*value), {}};
  }
  LoneSurrogateMarks marks{patched->ordinals, {}};
  auto value = read_value<json>(patched->text, rules, &marks);
  if (!value) return std::move(value).take_error();
  return JsonWithLoneSurrogates{std::move(*value), std::move(marks.found)};
}

}  // namespace orvik
