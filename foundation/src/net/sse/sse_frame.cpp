/*
 * Turns event fields into JSON text for frames.
 */
#include "net/sse/sse_frame.h"

#include "core/json_read.h"
#include "core/json_write.h"
#include "core/json_rewrite.h"

namespace orvik {

std::string event_data_json(std::string_view data) {
  if (auto rewritten = rewritten_json(data)) return std::move(*rewritten);
  // Data that cannot be rewritten as JSON is kept as an escaped string, so the result still
  // parses.
  std::string out = "{\"raw\":";
  append_json_string(out, data);
  out += '}';
  return out;
}

void append_text_or_null(std::string& out, const std::optional<std::string>& text) {
  if (text) {
    append_json_string(out, *text);
  } else {
    out += "null";
  }
}

}  // namespace orvik
