#include "settings/redact.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

// The key words are found in one pass over a key's bytes by a small
// automaton (Aho-Corasick), one table look-up a byte, a letter in either
// case the same. Of all characters beyond ASCII only the Kelvin sign
// (U+212A, "k") and U+0130 ("i" and a combining dot) lower-case to
// something with ASCII in it: a key with the first byte of either is read
// again, those two read as what they lower-case to, so that a key matches
// as if lower-cased in full.
namespace key_words {

using State = std::uint8_t;
constexpr State kRoot = 0;
// Reached once any word is seen, and never left.
constexpr State kFound = 1;
// Reached at the first byte of the Kelvin sign or of U+0130 (unless a word
// was seen), and never left.
constexpr State kFolds = 2;
constexpr unsigned char kKelvinLead = 0xE2;
constexpr unsigned char kDottedILead = 0xC4;
// A byte of no word.
constexpr unsigned char kOther = 0x80;

// At most one state a letter of the words, and the three above.
constexpr std::size_t kStates = [] {
  std::size_t states = 3;
  for (std::string_view word : kRedactedKeyWords) states += word.size();
  return states;
}();

using Table = std::array<std::array<State, 256>, kStates>;

// The trie of the words over lower-case bytes, kFound the end of every word.
constexpr Table trie() {
  Table moves{};
  std::size_t states = 3;
  for (std::string_view word : kRedactedKeyWords) {
    State at = kRoot;
    for (std::size_t i = 0; i < word.size(); ++i) {
      State& to = moves[at][static_cast<unsigned char>(word[i])];
      if (i + 1 == word.size()) {
        to = kFound;
      } else if (to == kRoot) {
        to = static_cast<State>(states++);
      }
      at = to;
    }
  }
  return moves;
}

constexpr Table automaton() {
  const Table moves = trie();
  // Breadth first, each state's moves are the trie's, else those of the
  // longest suffix of its text that is a state too; a state whose text ends
  // in a word is that word found.
  Table next{};
  std::array<State, kStates> fallback{};
  std::array<State, kStates> queue{};
  std::size_t head = 0;
  std::size_t tail = 0;
  queue[tail++] = kRoot;
  while (head < tail) {
    const State s = queue[head++];
    for (unsigned c = 0; c < 256; ++c) {
      if (c >= 'A' && c <= 'Z') continue;
      const State to = moves[s][c];
      const State suffix = s == kRoot ? kRoot : next[fallback[s]][c];
      if (to == kRoot || to == kFound || suffix == kFound) {
        next[s][c] = to == kRoot ? suffix : kFound;
        continue;
      }
      next[s][c] = to;
      fallback[to] = suffix;
      queue[tail++] = to;
    }
    for (unsigned c = 'A'; c <= 'Z'; ++c) next[s][c] = next[s][c + ('a' - 'A')];
    next[s][kKelvinLead] = next[s][kDottedILead] = kFolds;
  }
  next[kFound].fill(kFound);
  next[kFolds].fill(kFolds);
  return next;
}

constexpr Table kNext = automaton();

// The key read again with the two characters lower-cased.
bool holds_word_folding(std::string_view key) {
  State s = kRoot;
  for (std::size_t i = 0; i < key.size(); ++i) {
    const auto c = static_cast<unsigned char>(key[i]);
    if (c != kKelvinLead && c != kDottedILead) {
      s = kNext[s][c];
    } else if (key.substr(i).starts_with("\xE2\x84\xAA")) {
      s = kNext[s]['k'];
      i += 2;
    } else if (key.substr(i).starts_with("\xC4\xB0")) {
      s = kNext[kNext[s]['i']][kOther];
      i += 1;
    } else {
      s = kNext[s][kOther];
    }
  }
  return s == kFound;
}

}  // namespace key_words

bool is_sensitive_key(std::string_view key) {
  using namespace key_words;
  State s = kRoot;
  for (char c : key) s = kNext[s][static_cast<unsigned char>(c)];
  if (s == kFolds) return holds_word_folding(key);
  return s == kFound;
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

bool is_secret(std::string_view text) {
  if (!may_hold_secret(text)) return false;
  std::string_view core = trim(text);
  return core.size() >= kMinSecretBytes && (core.starts_with("Bearer ") || core.starts_with(kVendorKeyPrefix));
}

std::optional<json> redacted_string(const std::string& text) {
  if (is_secret(text)) return json("***");
  // No more bytes than the limit of characters: nothing to count.
  if (text.size() <= kMaxStringChars) return std::nullopt;
  return cut_string(text);
}

// Whether redaction may change `value`; false settles that it is kept as it
// is. It builds nothing and stops at the first part that may change, so a
// value that needs no change is looked at once and then copied whole. A
// text of more bytes than the limit of characters is left to be counted.
bool text_may_change(const std::string& text) { return text.size() > kMaxStringChars || is_secret(text); }

bool may_change(const json& value) {
  switch (value.type()) {
    case json::value_t::string: return text_may_change(value.get_ref<const std::string&>());
    case json::value_t::array: {
      const auto& items = value.get_ref<const json::array_t&>();
      return items.size() > kMaxArrayItems || std::any_of(items.begin(), items.end(), may_change);
    }
    case json::value_t::object:
      for (const auto& [key, member] : value.get_ref<const json::object_t&>()) {
        if (is_sensitive_key(key)) return true;
        // Texts, the most of the members, without a call of their own.
        if (member.is_string() ? text_may_change(member.get_ref<const std::string&>())
                               : member.is_structured() && may_change(member))
          return true;
      }
      return false;
    default: return false;
  }
}

std::optional<json> redacted(const json& value);

std::optional<json> redacted_item(const json& item) {
  if (!may_change(item)) return std::nullopt;
  return redacted(item);
}

// A member's value: "***" under a sensitive key.
std::optional<json> redacted_member(const std::string& key, const json& member) {
  if (is_sensitive_key(key)) return json("***");
  return redacted_item(member);
}

// What redaction makes of `value`, or nothing when that is `value` itself:
// a part that needs no change is copied whole, once, by the part around it.
// A list or object is written out from its first changed member on, the
// members before it copied in one go.
std::optional<json> redacted(const json& value) {
  switch (value.type()) {
    case json::value_t::string: return redacted_string(value.get_ref<const std::string&>());
    case json::value_t::array: {
      const auto& items = value.get_ref<const json::array_t&>();
      const auto kept = items.begin() + static_cast<std::ptrdiff_t>(std::min(items.size(), kMaxArrayItems));
      auto it = items.begin();
      std::optional<json> changed;
      for (; it != kept && !changed; ++it) changed = redacted_item(*it);
      if (!changed && kept == items.end()) return std::nullopt;
      json::array_t out;
      out.reserve(static_cast<std::size_t>(kept - items.begin()));
      if (!changed) {
        out.assign(items.begin(), kept);
        return json(std::move(out));
      }
      out.assign(items.begin(), std::prev(it));
      out.push_back(std::move(*changed));
      for (; it != kept; ++it) {
        if (auto item = redacted_item(*it)) {
          out.push_back(std::move(*item));
        } else {
          out.push_back(*it);
        }
      }
      return json(std::move(out));
    }
    case json::value_t::object: {
      const auto& members = value.get_ref<const json::object_t&>();
      auto it = members.begin();
      std::optional<json> changed;
      for (; it != members.end() && !changed; ++it) changed = redacted_member(it->first, it->second);
      if (!changed) return std::nullopt;
      // The members come in key order, so each one goes in at the end.
      json::object_t out(members.begin(), std::prev(it));
      out.emplace_hint(out.end(), std::prev(it)->first, std::move(*changed));
      for (; it != members.end(); ++it) {
        if (auto member = redacted_member(it->first, it->second)) {
          out.emplace_hint(out.end(), it->first, std::move(*member));
        } else {
          out.emplace_hint(out.end(), it->first, it->second);
        }
      }
      return json(std::move(out));
    }
    default: return std::nullopt;
  }
}

}  // namespace

json redact_value(const json& value) {
  // Not one conditional expression: its result would be a const copy.
  if (auto changed = redacted_item(value)) return std::move(*changed);
  return value;
}

}  // namespace orvik
