#include "commands/settings/redact.h"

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

bool is_sensitive_key(std::string_view key) {
  std::string lower = lower_case_full(key);
  for (std::string_view word : kRedactedKeyWords)
    if (lower.find(word) != std::string::npos) return true;
  return false;
}

json redact_string(const std::string& text) {
  std::string_view core = trim(text);
  if (core.size() >= kMinSecretBytes && (core.starts_with("Bearer ") || core.starts_with(kVendorKeyPrefix)))
    return "***";
  Utf8Prefix prefix = utf8_prefix(text, kMaxStringChars);
  if (prefix.cut) return std::string(prefix.text) + "…(截断)";
  return text;
}

}  // namespace

json redact_value(const json& value) {
  switch (value.type()) {
    case json::value_t::string:
      return redact_string(value.get_ref<const std::string&>());
    case json::value_t::array: {
      json out = json::array();
      for (std::size_t i = 0; i < value.size() && i < kMaxArrayItems; ++i) out.push_back(redact_value(value[i]));
      return out;
    }
    case json::value_t::object: {
      json out = json::object();
      for (const auto& [key, member] : value.items())
        out[key] = is_sensitive_key(key) ? json("***") : redact_value(member);
      return out;
    }
    default:
      return value;
  }
}

}  // namespace orvik
