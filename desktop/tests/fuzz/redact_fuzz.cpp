// libFuzzer target: redaction against its rules read plainly. The input is
// taken as a key, as a text (when it is UTF-8) and, when it is JSON, as a
// value: each is redacted and compared with what the rules make of it, keys
// lower-cased in full by ICU and searched for each word, texts trimmed and
// counted character by character.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/unicode_case.h"
#include "core/utf8.h"
#include "settings/redact.h"

namespace {

using nlohmann::json;

constexpr std::array<std::string_view, 10> kWords = {"token", "key",    "secret",        "password", "passwd",
                                                     "phone", "mobile", "authorization", "cookie",   "credential"};

bool sensitive(const std::string& key) {
  const std::string lower = orvik::lower_case_full(key);
  return std::any_of(kWords.begin(), kWords.end(),
                     [&](std::string_view word) { return lower.find(word) != std::string::npos; });
}

json expected(const json& value) {
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    std::string_view core = orvik::trim(text);
    if (core.size() >= 9 && (core.starts_with("Bearer ") || core.starts_with("sk-"))) return "***";
    if (orvik::utf8_length(text) <= 300) return text;
    return orvik::first_chars(text, 300) + "…(截断)";
  }
  if (value.is_array()) {
    json out = json::array();
    for (std::size_t i = 0; i < value.size() && i < 20; ++i) out.push_back(expected(value[i]));
    return out;
  }
  if (value.is_object()) {
    json out = json::object();
    for (const auto& [key, member] : value.items()) out[key] = sensitive(key) ? json("***") : expected(member);
    return out;
  }
  return value;
}

void check(const json& value, const char* what) {
  if (orvik::redact_value(value) != expected(value)) {
    std::fprintf(stderr, "redact fuzz: %s redacted against the rules\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  check(json::object({{text, "v"}}), "a key");
  if (!orvik::is_valid_utf8(text)) return 0;
  check(json(text), "a text");
  json parsed = json::parse(text, nullptr, false);
  if (!parsed.is_discarded()) check(parsed, "a value");
  return 0;
}
