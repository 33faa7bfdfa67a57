/*
 * Writes the JSON of turn frames by direct appending, with the keys in ascending order.
 */
#include "commands/interview/turn_frame.h"

#include "core/json_write.h"
#include "net/sse/sse_frame.h"
#include "contract/frames.h"

namespace orvik {

// data_json goes in unescaped, so it must already be one complete JSON value; event and seq are
// escaped here, and a missing seq becomes null.
std::string turn_frame_text(std::uint64_t handle, std::string_view event, const std::optional<std::string>& seq,
                            std::uint64_t frames, std::string_view data_json) {
  std::string out;
  out.reserve(data_json.size() + event.size() + 96);
  out += "{\"data\":";
  out += data_json;
  out += ",\"event\":";
  append_json_string(out, event);
  out += ",\"frames\":";
  out += std::to_string(frames);
  out += ",\"handleId\":";
  out += std::to_string(handle);
  out += ",\"seq\":";
  append_text_or_null(out, seq);
  out += '}';
  return out;
}

// Here the count sits inside "data": handle 7 after 3 frames gives "frames":3 there and
// "handleId":7 beside it.
std::string turn_closing_text(std::uint64_t handle, std::uint64_t frames) {
  std::string out = "{\"data\":{\"frames\":" + std::to_string(frames) + "},\"event\":";
  append_json_string(out, frames::turn::kDisconnected);
  return out + ",\"handleId\":" + std::to_string(handle) + ",\"seq\":null}";
}

}  // namespace orvik
