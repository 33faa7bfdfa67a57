#pragma once
// The payload of one "neural-frame", written straight to JSON text: the
// keys in ascending byte order (cursor, data, dropped, event, frames,
// handleId, seq), the event's data read as JSON and written again, exactly
// what the JSON writer makes of the same object.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "net/sse/sse_frame.h"

namespace orvik {

struct FrameFields {
  std::string_view handle;
  std::string_view event;
  const std::optional<std::string>& seq;
  const std::optional<std::string>& cursor;
  std::uint64_t frames;
  std::uint64_t dropped;
};

// `data_json`: the data as JSON text (`event_data_json` of an event's data).
std::string neural_frame_text(const FrameFields& fields, std::string_view data_json);

// The data of a closing frame: {cursor, dropped} and, after an overrun, reason.
std::string closing_data_json(const std::optional<std::string>& cursor, std::uint64_t dropped, bool overrun);

}  // namespace orvik
