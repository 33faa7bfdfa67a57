#pragma once
// The floors' own app-event frames, written with the JSON library alone and
// apart from the project's frame code: a neural frame's payload as the page
// receives it, and the line the command runner prints for it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace orvik::bench {

inline void append_plain_text(std::string& out, std::string_view text) { out += nlohmann::json(text).dump(); }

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

// The closing frame's data: the last cursor and the events dropped.
inline std::string plain_closing_data(const std::optional<std::string>& cursor, std::uint64_t dropped) {
  std::string out = "{\"cursor\":";
  append_plain_text_or_null(out, cursor);
  out += ",\"dropped\":" + std::to_string(dropped) + "}";
  return out;
}

}  // namespace orvik::bench
