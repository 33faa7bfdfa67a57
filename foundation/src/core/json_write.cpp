#include "core/json_write.h"

#include <cstdint>
#include <cstring>

#include "core/byte_blocks.h"
#include "core/utf8.h"

namespace orvik {

namespace {

// Whether one of the eight bytes at `p` is a control character, a quote or a
// backslash (each test: is there a byte below n in the word).
bool needs_escape(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  auto below = [](std::uint64_t w, std::uint64_t n) { return (w - kOnes * n) & ~w & kHigh; };
  return (below(word, 0x20) | below(word ^ (kOnes * '"'), 1) | below(word ^ (kOnes * '\\'), 1)) != 0;
}

// Text that is not valid UTF-8 is left to the writer, which replaces what it
// cannot read.
template <class Json>
void append_text(std::string& out, const typename Json::string_t& text) {
  if (is_valid_utf8(text)) {
    append_json_string(out, text);
  } else {
    out += Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
  }
}

template <class Json>
void append_value(std::string& out, const Json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::object: {
      out += '{';
      bool first = true;
      for (auto member = value.begin(); member != value.end(); ++member) {
        if (!first) out += ',';
        first = false;
        append_text<Json>(out, member.key());
        out += ':';
        append_value(out, *member);
      }
      out += '}';
      return;
    }
    case nlohmann::json::value_t::array: {
      out += '[';
      bool first = true;
      for (const Json& element : value) {
        if (!first) out += ',';
        first = false;
        append_value(out, element);
      }
      out += ']';
      return;
    }
    case nlohmann::json::value_t::string:
      append_text<Json>(out, value.template get_ref<const typename Json::string_t&>());
      return;
    default: out += value.dump(-1, ' ', false, Json::error_handler_t::replace);
  }
}

}  // namespace

void append_json_text(std::string& out, const nlohmann::json& value) { append_value(out, value); }
void append_json_text(std::string& out, const nlohmann::ordered_json& value) { append_value(out, value); }

std::string json_text(const nlohmann::json& value) {
  std::string out;
  append_value(out, value);
  return out;
}

std::string json_text(const nlohmann::ordered_json& value) {
  std::string out;
  append_value(out, value);
  return out;
}

Result<std::string> pretty_json_text(const nlohmann::ordered_json& value) {
  try {
    return value.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::strict);
  } catch (const nlohmann::ordered_json::exception& e) {
    return fail(e.what());
  }
}

void append_json_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  // Room for the text, its quotes and some of what follows, taken at once:
  // grown into piece by piece, a long text would be copied again for its
  // closing quote, and again for the value's end after it.
  if (std::size_t needed = out.size() + text.size() + 2; needed > out.capacity()) out.reserve(needed + needed / 2);
  out += '"';
  std::size_t plain = 0;  // start of the run not yet copied
  for (std::size_t i = 0; i < text.size(); ++i) {
    // 16 and then eight bytes at a time while none of them needs an escape.
    while (text.size() - i >= byte_blocks::kSize && !byte_blocks::has_escaped(text.data() + i)) i += byte_blocks::kSize;
    while (text.size() - i >= 8 && !needs_escape(text.data() + i)) i += 8;
    if (i == text.size()) break;
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text, plain, i - plain);
    plain = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xf];
    }
  }
  out.append(text, plain);
  out += '"';
}

}  // namespace orvik
