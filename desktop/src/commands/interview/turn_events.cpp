/*
 * Describes the interview turn to the shared event-stream code as a set of plain functions and a
 * read limit. They keep no state: the handle and the frame count arrive with each call in
 * SseProgress.
 */
#include "commands/interview/turn_events.h"

#include <algorithm>
#include <string_view>

#include "commands/interview/turn_frame.h"
#include "streams/streams.h"
#include "contract/frames.h"

namespace orvik {

namespace {

std::string event_frame(const SseProgress& at, const SseEvent& event, std::string_view data_json) {
  return turn_frame_text(at.handle, event.event, event.id, at.frames, data_json);
}

// The reason for the end is ignored, so the page gets the same closing text however the reading
// ended.
std::string closing_frame(const SseProgress& at, SseReadEnd) { return turn_closing_text(at.handle, at.frames); }

bool ends_turn(std::string_view event) {
  return std::find(frames::turn::kClosing.begin(), frames::turn::kClosing.end(), event) != frames::turn::kClosing.end();
}

}  // namespace

const SseKind kTurnEvents{.stream = StreamKindId::InterviewTurn,
                          .read_limit = kTurnReadLimit,
                          .frame = event_frame,
                          .last_frame = closing_frame,
                          .closes = ends_turn};

std::shared_ptr<StreamRegistry> turn_streams(App& app) { return stream_registry(app, StreamKindId::InterviewTurn); }

StreamHandle start_turn_reader(App& app, std::unique_ptr<http::Exchange> body) {
  // Ownership of the body passes to the stream here; the caller's pointer is empty afterwards.
  return start_sse_stream(app, kTurnEvents, {StreamOwner{}, std::any(), std::nullopt, std::move(body)});
}

}  // namespace orvik
