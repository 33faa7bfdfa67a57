#include "core/json_rewrite.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/json_read.h"
#include "core/json_write.h"
#include "core/utf8.h"

namespace orvik {

namespace {

// One pass over the text, each value appended to the output as the writer
// writes it. An object's members are written as they come; only an object
// whose keys are not in ascending order, or name one twice (the last one
// holds, as the reader keeps it), is put in order afterwards.
class Rewriter {
 public:
  explicit Rewriter(std::string_view text) : text_(text) { out_.reserve(text.size() + 16); }

  std::optional<std::string> whole() {
    blanks();
    if (!value(0)) return std::nullopt;
    blanks();
    if (at_ != text_.size()) return std::nullopt;
    return std::move(out_);
  }

 private:
  struct Member {
    std::size_t key_at, key_size;  // the key as the reader keeps it: in the text, or in keys_
    bool own_key;
    std::size_t from, to;  // the member's written text in out_, its comma left out
  };

  void blanks() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
      ++at_;
  }

  bool next_is(char c) {
    blanks();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }

  bool value(std::size_t depth) {
    if (at_ >= text_.size()) return false;
    switch (text_[at_]) {
      case '{': return object(depth + 1);
      case '[': return array(depth + 1);
      case '"': return string_value();
      case 't': return word("true");
      case 'f': return word("false");
      case 'n': return word("null");
      default: return number();
    }
  }

  bool word(std::string_view w) {
    if (text_.substr(at_, w.size()) != w) return false;
    at_ += w.size();
    out_ += w;
    return true;
  }

  bool array(std::size_t depth) {
    if (depth > JsonReadRules{}.max_depth) return false;
    ++at_;
    out_ += '[';
    if (!next_is(']')) {
      for (bool first = true;; first = false) {
        if (!first) out_ += ',';
        blanks();
        if (!value(depth)) return false;
        if (next_is(']')) break;
        if (!next_is(',')) return false;
      }
    }
    out_ += ']';
    return true;
  }

  bool object(std::size_t depth) {
    if (depth > JsonReadRules{}.max_depth) return false;
    ++at_;
    const std::size_t start = out_.size();
    out_ += '{';
    const std::size_t base = members_.size();
    const std::size_t keys_base = keys_.size();
    bool in_order = true;
    if (!next_is('}')) {
      for (;;) {
        if (members_.size() > base) out_ += ',';
        blanks();
        if (at_ >= text_.size() || text_[at_] != '"') return false;
        Member m{};
        m.from = out_.size();
        if (!key(m) || !next_is(':')) return false;
        blanks();
        if (!value(depth)) return false;
        m.to = out_.size();
        if (members_.size() > base && !(key_of(members_.back()) < key_of(m))) in_order = false;
        members_.push_back(m);
        if (next_is('}')) break;
        if (!next_is(',')) return false;
      }
    }
    if (!in_order) put_in_order(start, base);
    out_ += '}';
    members_.resize(base);
    keys_.resize(keys_base);
    return true;
  }

  std::string_view key_of(const Member& m) const {
    return m.own_key ? std::string_view(keys_).substr(m.key_at, m.key_size) : text_.substr(m.key_at, m.key_size);
  }

  // The members written since `start` ('{' there), sorted by key, the last
  // of each key kept, written again in that order.
  void put_in_order(std::size_t start, std::size_t base) {
    std::vector<std::size_t> order;
    order.reserve(members_.size() - base);
    for (std::size_t i = base; i < members_.size(); ++i) order.push_back(i);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return key_of(members_[a]) < key_of(members_[b]); });
    const std::string written = out_.substr(start + 1);
    out_.resize(start + 1);
    bool first = true;
    for (std::size_t k = 0; k < order.size(); ++k) {
      if (k + 1 < order.size() && key_of(members_[order[k]]) == key_of(members_[order[k + 1]])) continue;
      const Member& m = members_[order[k]];
      if (!first) out_ += ',';
      first = false;
      out_.append(written, m.from - start - 1, m.to - m.from);
    }
  }

  // Where the string at at_ ends (past its closing quote), and whether it
  // holds an escape; nothing when it is cut off or holds a control character.
  struct Span {
    std::size_t end;
    bool escaped;
  };
  std::optional<Span> string_span() const {
    bool escaped = false;
    for (std::size_t i = at_ + 1; i < text_.size(); ++i) {
      const auto c = static_cast<unsigned char>(text_[i]);
      if (c == '"') return Span{i + 1, escaped};
      if (c < 0x20) return std::nullopt;
      if (c == '\\') {
        escaped = true;
        ++i;
      }
    }
    return std::nullopt;
  }

  bool string_value() {
    auto span = string_span();
    if (!span) return false;
    if (!span->escaped) {
      // Nothing to escape: the writer writes it as it stands.
      out_.append(text_, at_, span->end - at_);
    } else {
      std::string decoded;
      if (!decode(text_.substr(at_ + 1, span->end - at_ - 2), decoded)) return false;
      append_json_string(out_, decoded);
    }
    at_ = span->end;
    return true;
  }

  bool key(Member& m) {
    auto span = string_span();
    if (!span) return false;
    if (!span->escaped) {
      m.key_at = at_ + 1;
      m.key_size = span->end - at_ - 2;
      m.own_key = false;
      out_.append(text_, at_, span->end - at_);
    } else {
      std::string decoded;
      if (!decode(text_.substr(at_ + 1, span->end - at_ - 2), decoded)) return false;
      m.key_at = keys_.size();
      m.key_size = decoded.size();
      m.own_key = true;
      keys_ += decoded;
      append_json_string(out_, decoded);
    }
    out_ += ':';
    at_ = span->end;
    return true;
  }

  static std::optional<std::uint32_t> hex4(std::string_view s, std::size_t at) {
    if (at + 4 > s.size()) return std::nullopt;
    std::uint32_t v = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
      const char c = s[i];
      v <<= 4;
      if (c >= '0' && c <= '9') {
        v |= static_cast<std::uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        v |= static_cast<std::uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        v |= static_cast<std::uint32_t>(c - 'A' + 10);
      } else {
        return std::nullopt;
      }
    }
    return v;
  }

  static void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  // The content between the quotes with its escapes undone; false for an
  // escape the reader refuses (an unknown one, a lone surrogate).
  static bool decode(std::string_view s, std::string& out) {
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
      if (s[i] != '\\') {
        out += s[i];
        continue;
      }
      if (++i >= s.size()) return false;
      switch (s[i]) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          auto cp = hex4(s, i + 1);
          if (!cp) return false;
          i += 4;
          if (*cp >= 0xDC00 && *cp <= 0xDFFF) return false;
          if (*cp >= 0xD800 && *cp <= 0xDBFF) {
            if (i + 2 >= s.size() || s[i + 1] != '\\' || s[i + 2] != 'u') return false;
            auto low = hex4(s, i + 3);
            if (!low || *low < 0xDC00 || *low > 0xDFFF) return false;
            i += 6;
            *cp = 0x10000 + ((*cp - 0xD800) << 10) + (*low - 0xDC00);
          }
          append_utf8(out, *cp);
          break;
        }
        default: return false;
      }
    }
    return true;
  }

  // JSON's number form. A whole number the reader keeps as one (at most 19
  // digits, 18 below zero, so none overflows) is written as it stands, minus
  // zero as 0; any other number is read and written as the reader and the writer do.
  bool number() {
    const std::size_t start = at_;
    auto digits = [&] {
      const std::size_t from = at_;
      while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
      return at_ - from;
    };
    const bool negative = at_ < text_.size() && text_[at_] == '-';
    if (negative) ++at_;
    const std::size_t int_at = at_;
    const std::size_t int_digits = digits();
    if (int_digits == 0 || (text_[int_at] == '0' && int_digits > 1)) return false;
    bool whole = true;
    if (at_ < text_.size() && text_[at_] == '.') {
      ++at_;
      if (digits() == 0) return false;
      whole = false;
    }
    if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
      ++at_;
      if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
      if (digits() == 0) return false;
      whole = false;
    }
    const std::string_view token = text_.substr(start, at_ - start);
    if (whole && int_digits <= (negative ? 18u : 19u)) {
      out_ += token == "-0" ? std::string_view("0") : token;
      return true;
    }
    auto read = read_json(token);
    if (!read) return false;
    out_ += read->dump();
    return true;
  }

  std::string_view text_;
  std::size_t at_ = 0;
  std::string out_;
  std::vector<Member> members_;  // of the objects under way, innermost last
  std::string keys_;             // the keys with escapes, undone
};

bool ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

std::optional<std::string> rewritten_json(std::string_view text) {
  if (!ascii(text) && !is_valid_utf8(text)) return std::nullopt;
  return Rewriter(text).whole();
}

}  // namespace orvik
