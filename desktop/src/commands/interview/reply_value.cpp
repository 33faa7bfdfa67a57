#include "commands/interview/reply_value.h"

#include "core/json_read.h"
#include "core/utf8.h"

namespace orvik {

namespace {

constexpr std::size_t kPreviewChars = 160;

// Nesting deeper than the reader allows stays text, like any other body the
// console could not take apart safely.
nlohmann::json json_or_text(std::string_view text) {
  auto parsed = read_json(text);
  if (!parsed) return std::string(text);
  return std::move(parsed).value();
}

// U+0080-U+009F as UTF-8: 0xC2 followed by 0x80-0x9F.
bool c1_control(std::string_view text, std::size_t at) {
  return static_cast<unsigned char>(text[at]) == 0xC2 && at + 1 < text.size() &&
         static_cast<unsigned char>(text[at + 1]) <= 0x9F;
}

// A body of valid UTF-8 (nearly every one) is read where it lies; only one
// with broken bytes is copied first, mended.
template <class Read>
nlohmann::json read_mended(std::string_view body, Read read) {
  if (is_valid_utf8(body)) return read(body);
  return read(lossy_utf8(body));
}

}  // namespace

nlohmann::json proxy_reply_value(std::string_view body) {
  return read_mended(
      body, [](std::string_view text) { return trim(text).empty() ? nlohmann::json::object() : json_or_text(text); });
}

nlohmann::json reply_value(std::string_view body) { return read_mended(body, json_or_text); }

std::string reply_preview(const nlohmann::json& value) {
  std::string text = value.is_string() ? value.get<std::string>()
                                       : value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::string kept;
  kept.reserve(text.size());
  for (std::size_t at = 0; at < text.size(); ++at) {
    unsigned char c = static_cast<unsigned char>(text[at]);
    if (c < 0x20 || c == 0x7F) continue;
    if (c1_control(text, at)) {
      ++at;
      continue;
    }
    kept += text[at];
  }
  return std::string(utf8_prefix(kept, kPreviewChars).text);
}

}  // namespace orvik
