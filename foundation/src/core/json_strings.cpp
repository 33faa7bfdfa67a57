#include "core/json_strings.h"

#include <algorithm>

#include "core/byte_blocks.h"
#include "core/utf8.h"

namespace orvik::json_strings {

namespace {

// Long value texts without escapes (a clip as base64) are the bulk of some
// replies.
constexpr std::size_t kLongText = 1024;

struct Token {
  std::size_t open;   // its opening quote
  std::size_t close;  // its closing quote
  bool escaped;       // a backslash between them
};

// The next string token from `at`: it ends at the first quote that no
// backslash escapes. Nothing when none is left, or it is unterminated (the
// parser says so).
std::optional<Token> next_string(std::string_view text, std::size_t at) {
  const std::size_t open = text.find('"', at);
  if (open == std::string_view::npos) return std::nullopt;
  std::size_t from = open + 1;
  bool escaped = false;
  while (from < text.size()) {
    const std::size_t close = text.find('"', from);
    if (close == std::string_view::npos) break;
    const std::size_t slash = text.substr(from, close - from).find('\\');
    if (slash == std::string_view::npos) return Token{open, close, escaped};
    escaped = true;
    from += slash + 2;
  }
  return std::nullopt;
}

bool is_key(std::string_view text, const Token& token) {
  const std::size_t next = text.find_first_not_of(" \t\n\r", token.close + 1);
  return next != std::string_view::npos && text[next] == ':';
}

bool is_control(char c) { return static_cast<unsigned char>(c) < 0x20; }

// 16 bytes at a time, the rest one by one.
bool no_control_characters(std::string_view text) {
  std::size_t at = 0;
  for (; text.size() - at >= byte_blocks::kSize; at += byte_blocks::kSize)
    if (byte_blocks::has_control(text.data() + at)) return false;
  return std::none_of(text.begin() + static_cast<std::ptrdiff_t>(at), text.end(), is_control);
}

// The code unit of the escape "\uXXXX" at `at`, or nothing.
std::optional<unsigned> unicode_escape(std::string_view text, std::size_t at) {
  if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return std::nullopt;
  unsigned unit = 0;
  for (std::size_t i = at + 2; i < at + 6; ++i) {
    const char c = text[i];
    unsigned digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    unit = unit * 16 + digit;
  }
  return unit;
}

bool is_high_surrogate(unsigned unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(unsigned unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Writes \uFFFD over each lone surrogate escape of the token; whether there was one.
bool patch_token(std::string& text, const Token& token) {
  bool patched = false;
  for (std::size_t at = token.open + 1; at < token.close;) {
    if (text[at] != '\\') {
      ++at;
      continue;
    }
    const auto unit = unicode_escape(text, at);
    if (!unit) {
      at += 2;
      continue;
    }
    if (is_high_surrogate(*unit)) {
      const auto next = unicode_escape(text, at + 6);
      if (next && is_low_surrogate(*next)) {
        at += 12;
        continue;
      }
    }
    if (is_high_surrogate(*unit) || is_low_surrogate(*unit)) {
      text.replace(at + 2, 4, "FFFD");
      patched = true;
    }
    at += 6;
  }
  return patched;
}

}  // namespace

std::optional<CutTexts> cut_long_texts(std::string_view text) {
  std::optional<CutTexts> out;
  // no room for a long text and its quotes
  if (text.size() < kLongText + 2) return out;
  std::size_t copied = 0;  // text before this is in out->text
  std::size_t ordinal = 0;
  for (auto token = next_string(text, 0); token; token = next_string(text, token->close + 1), ++ordinal) {
    std::string_view content = text.substr(token->open + 1, token->close - token->open - 1);
    if (token->escaped || content.size() < kLongText || is_key(text, *token)) continue;
    if (!no_control_characters(content) || !is_valid_utf8(content)) continue;
    if (!out) out.emplace().text.reserve(text.size());
    out->text.append(text, copied, token->open + 1 - copied);
    copied = token->close;
    out->cut.push_back({ordinal, content});
  }
  if (out) out->text.append(text, copied);
  return out;
}

std::optional<PatchedText> patch_lone_surrogates(std::string_view text) {
  std::optional<PatchedText> out;
  // no escape of a surrogate at all: the common case, found at once
  if (text.find("\\u") == std::string_view::npos) return out;
  std::size_t ordinal = 0;
  for (auto token = next_string(text, 0); token; token = next_string(text, token->close + 1), ++ordinal) {
    if (!token->escaped) continue;
    std::string& patched = out ? out->text : out.emplace(PatchedText{std::string(text), {}}).text;
    if (patch_token(patched, *token)) out->ordinals.push_back(ordinal);
  }
  if (out && out->ordinals.empty()) out.reset();
  return out;
}

}  // namespace orvik::json_strings
