/*
 * Builds frame payloads by appending to one string, with the keys in a fixed order. Strings pass
 * through the JSON helpers, but data_json goes in as it is, so the caller must hand over complete,
 * valid JSON.
 */
#include "commands/neural/neural_frame.h"

#include "core/json_write.h"

namespace orvik {

std::string neural_frame_text(const FrameFields& f, std::string_view data_json) {
  std::string out;
  // An estimate, not a limit: cursor and seq are not counted, and the string grows if needed.
  out.reserve(data_json.size() + f.handle.size() + f.event.size() + 128);
  out += "{\"cursor\":";
  append_text_or_null(out, f.cursor);
  out += ",\"data\":";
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
  append_text_or_null(out, f.seq);
  out += '}';
  return out;
}

std::string closing_data_json(const std::optional<std::string>& cursor, std::uint64_t dropped, bool overrun) {
  std::string out = "{\"cursor\":";
  append_text_or_null(out, cursor);
  out += ",\"dropped\":" + std::to_string(dropped);
  // "reason" sorts after "dropped", so adding it last keeps the keys ascending.
  if (overrun) {
    out += ",\"reason\":";
    append_json_string(out, "SSE 缓冲超上限，宿主主动断开");
  }
  out += '}';
  return out;
}

}  // namespace orvik
