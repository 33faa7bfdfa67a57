#pragma once
// Server-sent events, taken one at a time off the front of a stream's
// unparsed bytes. The buffer is the parser's whole position: its bytes and
// how far into the first of them it has read, so that every byte is read once
// however many pieces an event comes in.
// Departures from the browser's reader: an event's text is capped, "retry"
// is ignored, an empty "id" keeps the id, an event with a name but no data
// is returned, a lone CR ends lines only while the event's end is sought,
// and no id carries over from one event to the next.
#include <cstddef>
#include <optional>
#include <string>

#include "net/sse/sse_buffer.h"

namespace orvik {

// Longest event text accepted (the blank line that ends it not counted).
inline constexpr std::size_t kSseEventLimit = 262144;

struct SseEvent {
  std::string event;              // last "event" field, empty when none
  std::string data;               // "data" values joined with "\n"
  std::optional<std::string> id;  // last non-empty "id" without NUL
};

struct SseParseResult {
  enum class Kind {
    Incomplete,  // no complete event in the buffer; nothing taken off
    Rejected,    // one event taken off and thrown away: too long or not UTF-8
    Event,       // one event taken off and returned
  };
  Kind kind = Kind::Incomplete;
  SseEvent event;  // set for Kind::Event
};

// Events without name and data are dropped on the way to the next result.
SseParseResult parse_sse_event(SseBuffer& buffer);

}  // namespace orvik
