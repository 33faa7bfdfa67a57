#pragma once
// The payload of one "iv-turn-frame", written straight to JSON text: the
// keys in ascending byte order (data, event, frames, handleId, seq), exactly
// what the JSON writer makes of the same object.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvik {

// An event's frame; `data_json` is the data as JSON text (`event_data_json`).
std::string turn_frame_text(std::uint64_t handle, std::string_view event, const std::optional<std::string>& seq,
                            std::uint64_t frames, std::string_view data_json);

// The frame after the last: {"data":{"frames":N},"event":"disconnected",…},
// without a top-level "frames".
std::string turn_closing_text(std::uint64_t handle, std::uint64_t frames);

}  // namespace orvik
