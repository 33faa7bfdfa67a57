#pragma once
// The floors' own app-event frames, written with the JSON library alone and
// apart from the project's frame code: neural and turn frames' payloads as
// the page receives them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace orvik::bench {

// A JSON string as the JSON library writes one (UTF-8 unescaped).
inline void append_plain_text(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t plain = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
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
      default: {
        const char escaped[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
        out.append(escaped, 6);
      }
    }
  }
  out.append(text, plain);
  out += '"';
}

inline void append_plain_text_or_null(std::string& out, const std::optional<std::string>& text) {
  if (text) {
    append_plain_text(out, *text);
  } else {
    out += "null";
  }
}

// The event's data read as JSON and written again, else {"raw": data}.
inline std::string plain_data_json(const std::string& data) {
  auto parsed = nlohmann::json::parse(data, nullptr, false);
  if (parsed.is_discarded()) return nlohmann::json{{"raw", data}}.dump();
  return parsed.dump();
}

struct PlainFrame {
  std::string_view handle;
  std::string_view event;
  const std::optional<std::string>& seq;
  const std::optional<std::string>& cursor;
  std::uint64_t frames;
  std::uint64_t dropped;
};

inline std::string plain_neural_frame(const PlainFrame& f, std::string_view data_json) {
  std::string out = "{\"cursor\":";
  append_plain_text_or_null(out, f.cursor);
  out += ",\"data\":";
  out += data_json;
  out += ",\"dropped\":" + std::to_string(f.dropped) + ",\"event\":";
  append_plain_text(out, f.event);
  out += ",\"frames\":" + std::to_string(f.frames) + ",\"handleId\":";
  append_plain_text(out, f.handle);
  out += ",\"seq\":";
  append_plain_text_or_null(out, f.seq);
  out += '}';
  return out;
}

inline std::string plain_turn_frame(std::uint64_t handle, std::string_view event, const std::optional<std::string>& seq,
                                    std::uint64_t frames, std::string_view data_json) {
  std::string out = "{\"data\":";
  out += data_json;
  out += ",\"event\":";
  append_plain_text(out, event);
  out += ",\"frames\":" + std::to_string(frames) + ",\"handleId\":" + std::to_string(handle) + ",\"seq\":";
  append_plain_text_or_null(out, seq);
  out += '}';
  return out;
}

// The closing frame's data: the last cursor and the events dropped.
inline std::string plain_closing_data(const std::optional<std::string>& cursor, std::uint64_t dropped) {
  std::string out = "{\"cursor\":";
  append_plain_text_or_null(out, cursor);
  out += ",\"dropped\":" + std::to_string(dropped) + "}";
  return out;
}

}  // namespace orvik::bench
