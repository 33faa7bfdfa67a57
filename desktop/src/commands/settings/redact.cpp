#include "commands/settings/redact.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "core/unicode_case.h"
#include "core/utf8.h"

namespace orvik {

using nlohmann::json;

namespace {

constexpr std::array<std::string_view, 10> kRedactedKeyWords = {
    "token", "key", "secret", "password", "passwd", "phone", "mobile", "authorization", "cookie", "credential"};

// Secret API keys of a major AI vendor begin with this.
constexpr std::string_view kVendorKeyPrefix = "sk-";
constexpr std::size_t kMinSecretBytes = 9;
constexpr std::size_t kMaxStringChars = 300;
constexpr std::size_t kMaxArrayItems = 20;

constexpr std::array<bool, 256> kWordStarts = [] {
  std::array<bool, 256> starts{};
  for (std::string_view word : kRedactedKeyWords) starts[static_cast<unsigned char>(word.front())] = true;
  return starts;
}();

// One pass over the key: at each byte, only the words that begin with it.
bool holds_key_word(std::string_view lower) {
  for (std::size_t i = 0; i < lower.size(); ++i) {
    if (!kWordStarts[static_cast<unsigned char>(lower[i])]) continue;
    std::string_view rest = lower.substr(i);
    for (std::string_view word : kRedactedKeyWords)
      if (word.front() == rest.front() && rest.starts_with(word)) return true;
  }
  return false;
}

// Short ASCII keys, most of them, are lower-cased on the stack; only other
// text needs the full Unicode rules (the Kelvin sign is a "k").
bool is_sensitive_key(std::string_view key) {
  constexpr std::size_t kShortKey = 64;
  if (key.size() <= kShortKey) {
    char lower[kShortKey];
    bool ascii = true;
    for (std::size_t i = 0; i < key.size() && ascii; ++i) {
      const auto c = static_cast<unsigned char>(key[i]);
      ascii = c < 0x80;
      lower[i] = static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    }
    if (ascii) return holds_key_word(std::string_view(lower, key.size()));
  }
  return holds_key_word(lower_case_full(key));
}

json cut_string(const std::string& text) {
  constexpr std::string_view kCutMark = "…(截断)";
  Utf8Prefix prefix = utf8_prefix(text, kMaxStringChars);
  if (!prefix.cut) return text;
  std::string cut;
  cut.reserve(prefix.text.size() + kCutMark.size());
  cut.append(prefix.text).append(kCutMark);
  return cut;
}

// Only a text that starts, once trimmed, with "B" or "s" can be a secret;
// a first byte that is neither and no white space settles it at once.
bool may_hold_secret(std::string_view text) {
  if (text.empty()) return false;
  const auto first = static_cast<unsigned char>(text.front());
  return !(first > ' ' && first < 0x80 && first != 'B' && first != kVendorKeyPrefix.front());
}

json redact_string(const std::string& text) {
  if (!may_hold_secret(text)) return text.size() <= kMaxStringChars ? json(text) : cut_string(text);
  std::string_view core = trim(text);
  if (core.size() >= kMinSecretBytes && (core.starts_with("Bearer ") || core.starts_with(kVendorKeyPrefix)))
    return "***";
  // No more bytes than the limit of characters: nothing to count.
  if (text.size() <= kMaxStringChars) return text;
  return cut_string(text);
}

}  // namespace

json redact_value(const json& value) {
  switch (value.type()) {
    case json::value_t::string:
      return redact_string(value.get_ref<const std::string&>());
    case json::value_t::array: {
      const auto& items = value.get_ref<const json::array_t&>();
      json::array_t out;
      out.reserve(std::min(items.size(), kMaxArrayItems));
      for (std::size_t i = 0; i < items.size() && i < kMaxArrayItems; ++i) out.push_back(redact_value(items[i]));
      return out;
    }
    case json::value_t::object: {
      // The members come in key order, so each one goes in at the end.
      json::object_t out;
      for (const auto& [key, member] : value.get_ref<const json::object_t&>())
        out.emplace_hint(out.end(), key, is_sensitive_key(key) ? json("***") : redact_value(member));
      return out;
    }
    default:
      return value;
  }
}

}  // namespace orvik
