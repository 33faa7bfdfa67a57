#include "commands/settings/redact.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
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

// For each byte, the key words that begin with it (their indexes, then
// kNoWord), so that a key is looked at once, each byte against a few words.
constexpr std::uint8_t kNoWord = 0xFF;
constexpr std::size_t kMostWordsPerStart = 3;
constexpr auto kWordsByStart = [] {
  std::array<std::array<std::uint8_t, kMostWordsPerStart + 1>, 256> starts{};
  for (auto& list : starts) list.fill(kNoWord);
  for (std::size_t w = 0; w < kRedactedKeyWords.size(); ++w) {
    auto& list = starts[static_cast<unsigned char>(kRedactedKeyWords[w].front())];
    std::size_t at = 0;
    while (list[at] != kNoWord) ++at;
    list[at] = static_cast<std::uint8_t>(w);  // a fourth word of one letter would not compile
  }
  return starts;
}();

bool holds_key_word(std::string_view lower) {
  for (std::size_t i = 0; i < lower.size(); ++i) {
    for (std::uint8_t w : kWordsByStart[static_cast<unsigned char>(lower[i])]) {
      if (w == kNoWord) break;
      std::string_view word = kRedactedKeyWords[w];
      if (lower.size() - i >= word.size() && lower.compare(i, word.size(), word) == 0) return true;
    }
  }
  return false;
}

// Of all characters beyond ASCII only the Kelvin sign (U+212A, "k") and
// U+0130 ("i" and a dot) lower-case to something with ASCII in it. A short
// key without them is lower-cased on the stack, ASCII letters alone, which
// leaves the same ASCII for the words to be found in; others take the full
// Unicode rules.
bool is_sensitive_key(std::string_view key) {
  constexpr std::size_t kShortKey = 64;
  if (key.size() <= kShortKey) {
    char lower[kShortKey];
    bool plain = true;
    for (std::size_t i = 0; i < key.size() && plain; ++i) {
      const auto c = static_cast<unsigned char>(key[i]);
      lower[i] = static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
      if (c == 0xE2 || c == 0xC4) plain = !key.substr(i).starts_with(c == 0xE2 ? "\xE2\x84\xAA" : "\xC4\xB0");
    }
    if (plain) return holds_key_word(std::string_view(lower, key.size()));
  }
  return holds_key_word(lower_case_full(key));
}

// The text cut to its first characters, or nothing when it is no longer.
std::optional<json> cut_string(const std::string& text) {
  constexpr std::string_view kCutMark = "…(截断)";
  Utf8Prefix prefix = utf8_prefix(text, kMaxStringChars);
  if (!prefix.cut) return std::nullopt;
  std::string cut;
  cut.reserve(prefix.text.size() + kCutMark.size());
  cut.append(prefix.text).append(kCutMark);
  return json(std::move(cut));
}

// Only a text whose first byte is "B", "s" or the first of a white space
// (ASCII, or the lead byte of U+0085, U+00A0, U+1680, U+2000-U+205F, U+3000)
// can start with a secret once trimmed; any other settles it at once.
constexpr auto kMaySecretStart = [] {
  std::array<bool, 256> starts{};
  for (unsigned char c : {'\t', '\n', '\v', '\f', '\r', ' ', 'B', static_cast<char>(kVendorKeyPrefix.front())})
    starts[c] = true;
  for (unsigned char lead : {0xC2, 0xE1, 0xE2, 0xE3}) starts[lead] = true;
  return starts;
}();

bool may_hold_secret(std::string_view text) {
  return !text.empty() && kMaySecretStart[static_cast<unsigned char>(text.front())];
}

std::optional<json> redacted_string(const std::string& text) {
  if (may_hold_secret(text)) {
    std::string_view core = trim(text);
    if (core.size() >= kMinSecretBytes && (core.starts_with("Bearer ") || core.starts_with(kVendorKeyPrefix)))
      return json("***");
  }
  // No more bytes than the limit of characters: nothing to count.
  if (text.size() <= kMaxStringChars) return std::nullopt;
  return cut_string(text);
}

// What redaction makes of `value`, or nothing when that is `value` itself:
// a part that needs no change is copied whole, once, by the part around it.
// A list or object is written out from its first changed member on, the
// members before it copied.
std::optional<json> redacted(const json& value) {
  switch (value.type()) {
    case json::value_t::string: return redacted_string(value.get_ref<const std::string&>());
    case json::value_t::array: {
      const auto& items = value.get_ref<const json::array_t&>();
      const std::size_t kept = std::min(items.size(), kMaxArrayItems);
      std::optional<json::array_t> out;
      if (items.size() > kMaxArrayItems) {
        out.emplace();
        out->reserve(kept);
      }
      for (std::size_t i = 0; i < kept; ++i) {
        auto item = redacted(items[i]);
        if (item && !out) {
          out.emplace();
          out->reserve(kept);
          out->assign(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(i));
        }
        // Not one conditional expression: its result would be a const copy.
        if (item) {
          out->push_back(std::move(*item));
        } else if (out) {
          out->push_back(items[i]);
        }
      }
      if (!out) return std::nullopt;
      return json(std::move(*out));
    }
    case json::value_t::object: {
      const auto& members = value.get_ref<const json::object_t&>();
      std::optional<json::object_t> out;
      // The members come in key order, so each one goes in at the end.
      for (auto it = members.begin(); it != members.end(); ++it) {
        const auto& [key, member] = *it;
        std::optional<json> changed =
            is_sensitive_key(key) ? std::optional<json>(std::in_place, "***") : redacted(member);
        if (changed && !out) out.emplace(members.begin(), it);
        if (changed) {
          out->emplace_hint(out->end(), key, std::move(*changed));
        } else if (out) {
          out->emplace_hint(out->end(), key, member);
        }
      }
      if (!out) return std::nullopt;
      return json(std::move(*out));
    }
    default: return std::nullopt;
  }
}

}  // namespace

json redact_value(const json& value) {
  // Not one conditional expression: its result would be a const copy.
  if (auto changed = redacted(value)) return std::move(*changed);
  return value;
}

}  // namespace orvik
