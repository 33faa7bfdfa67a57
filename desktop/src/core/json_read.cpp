#include "core/json_read.h"

#include <algorithm>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/utf8.h"

namespace orvik {

using nlohmann::json;

namespace {

// Long value texts without escapes (a clip as base64) are the bulk of some
// replies, and the parser reads a text byte by byte: such texts are emptied
// in the text it reads and put back whole as it hands them over.
constexpr std::size_t kLongText = 1024;

// A value text taken out: how many value texts come before it, its content.
struct CutText {
  std::size_t ordinal;
  std::string_view content;
};

struct CutTexts {
  std::string text;
  std::vector<CutText> cut;
};

bool no_control_characters(std::string_view text) {
  return std::none_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

// Nothing when no text is long enough. Only texts the parser would take as
// they stand are cut, so the emptied text parses exactly when `text` does.
std::optional<CutTexts> cut_long_texts(std::string_view text) {
  std::optional<CutTexts> out;
  // no room for a long text and its quotes
  if (text.size() < kLongText + 2) return out;
  std::size_t copied = 0;  // text before this is in out->text
  std::size_t values = 0;
  for (std::size_t at = 0;;) {
    const std::size_t open = text.find('"', at);
    if (open == std::string_view::npos) break;
    // The text ends at the first quote that no backslash escapes.
    std::size_t from = open + 1;
    std::size_t close = std::string_view::npos;
    bool escaped = false;
    while (from < text.size() && (close = text.find('"', from)) != std::string_view::npos) {
      const std::size_t slash = text.substr(from, close - from).find('\\');
      if (slash == std::string_view::npos) break;
      escaped = true;
      from += slash + 2;
      close = std::string_view::npos;
    }
    if (close == std::string_view::npos) break;  // unterminated: the parser says so
    const std::size_t next = text.find_first_not_of(" \t\n\r", close + 1);
    const bool key = next != std::string_view::npos && text[next] == ':';
    if (!key) {
      std::string_view content = text.substr(open + 1, close - open - 1);
      if (!escaped && content.size() >= kLongText && no_control_characters(content) && is_valid_utf8(content)) {
        if (!out) out.emplace().text.reserve(text.size());
        out->text.append(text, copied, open + 1 - copied);
        copied = close;
        out->cut.push_back({values, content});
      }
      ++values;
    }
    at = close + 1;
  }
  if (out) out->text.append(text, copied);
  return out;
}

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

  RuledDomBuilder(json& result, const JsonReadRules& rules, std::span<const CutText> cut = {})
      : dom_(result, false), rules_(rules), cut_(cut) {}

  bool null() { return dom_.null(); }
  bool boolean(bool value) { return dom_.boolean(value); }
  bool number_integer(number_integer_t value) { return dom_.number_integer(value); }
  bool number_unsigned(number_unsigned_t value) { return dom_.number_unsigned(value); }
  bool number_float(number_float_t value, const string_t& text) { return dom_.number_float(value, text); }
  bool string(string_t& value) {
    if (next_cut_ < cut_.size() && cut_[next_cut_].ordinal == values_) value.assign(cut_[next_cut_++].content);
    ++values_;
    return dom_.string(value);
  }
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
  std::span<const CutText> cut_;
  std::size_t next_cut_ = 0;
  std::size_t values_ = 0;  // value texts handed over so far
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
  if (auto cut = cut_long_texts(text)) {
    json result;
    RuledDomBuilder builder(result, rules, cut->cut);
    if (json::sax_parse(cut->text.begin(), cut->text.end(), &builder)) return result;
    // The reason as the whole text gives it, its positions included.
  }
  json result;
  RuledDomBuilder builder(result, rules);
  if (!json::sax_parse(text.begin(), text.end(), &builder)) return fail(builder.reason());
  return result;
}

}  // namespace orvik
