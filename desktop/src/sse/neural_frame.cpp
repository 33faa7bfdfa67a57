/*
 * Builds the JSON text of a frame piece by piece, so that a payload that is already JSON goes in
 * without another parse. event_data_json or closing_data_json makes the payload, and
 * neural_frame_text wraps it with the handle, cursor and counters.
 */
#include "sse/neural_frame.h"

#include "core/json_read.h"
#include "core/json_write.h"

namespace orvik {

namespace {

void append_optional(std::string& out, const std::optional<std::string>& text) {
  if (text) {
    append_json_string(out, *text);
  } else {
    out += "null";
  }
}

}  // namespace

std::string neural_frame_text(const FrameFields& f, std::string_view data_json) {
  std::string out;
  // Only a size hint: a long cursor or many escapes just make the string grow.
  out.reserve(data_json.size() + f.handle.size() + f.event.size() + 128);
  out += "{\"cursor\":";
  append_optional(out, f.cursor);
  out += ",\"data\":";
  // Goes in unescaped, so it must be one complete JSON value or the whole frame becomes
  // unreadable.
  out += data_json;
  out += ",\"dropped\":";
  out += std::to_string(f.dropped);
  out += ",\"event\":";
  append_json_string(out, f.event);
  out += ",\"frames\":";
  out += std::to_string(f.frames);
  out += ",\"handleId\":";
  append_json_string(out, f.handle);
  out += ",\"seq\":";
  append_optional(out, f.seq);
  out += '}';
  return out;
}

std::string event_data_json(std::string_view data) {
  // Valid JSON is kept as a value; plain text such as hello becomes {"raw":"hello"}.
  if (auto parsed = read_json(data)) return parsed->dump();
  std::string out = "{\"raw\":";
  append_json_string(out, data);
  out += '}';
  return out;
}

std::string closing_data_json(const std::optional<std::string>& cursor, std::uint64_t dropped, bool overrun) {
  std::string out = "{\"cursor\":";
  append_optional(out, cursor);
  out += ",\"dropped\":" + std::to_string(dropped);
  if (overrun) {
    out += ",\"reason\":";
    append_json_string(out, "SSE 缓冲超上限，宿主主动断开");
  }
  out += '}';
  return out;
}

}  // namespace orvik
