/*
 * Reads the event stream of one interview turn and passes its events on as frames.
 * start_turn_reader hands the body to a new stream, whose callback parses it and sends one text
 * per accepted event through StreamOutput.
 */
#include "commands/interview/turn_event_pump.h"

#include <string_view>

#include "commands/interview/turn_frame.h"
#include "net/sse/sse_frame.h"
#include "net/sse/sse_reader.h"
#include "streams/stream_start.h"
#include "streams/streams.h"

namespace orvik {

namespace {

bool ends_turn(std::string_view event) {
  return event == "turn.done" || event == "turn.error" || event == "turn.interrupted";
}

void turn_event_pump(StreamOutput& out, const std::shared_ptr<http::Exchange>& body, const AbortHandle& abort) {
  std::uint64_t frames = 0;
  SseReadEnd end = read_sse_stream(body, abort, kTurnReadLimit, [&](SseParseResult& parsed) {
    // A rejected frame is skipped before the count goes up, so the numbers the page sees have no
    // gap: accepted, rejected, accepted gives 1 and 2.
    if (parsed.kind == SseParseResult::Kind::Rejected) return SseNext::Continue;
    const SseEvent& event = parsed.event;
    ++frames;
    // A page that falls behind holds the reader here, and the transfer waits with it.
    if (!out.send(std::make_shared<const std::string>(
            turn_frame_text(out.handle(), event.event, event.id, frames, event_data_json(event.data)))))
      return SseNext::Stop;
    return ends_turn(event.event) ? SseNext::Stop : SseNext::Continue;
  });
  // An aborted stream returns without calling finish, so it gets no closing text from here.
  if (end == SseReadEnd::Aborted) return;
  out.finish(std::make_shared<const std::string>(turn_closing_text(out.handle(), frames)));
}

}  // namespace

std::shared_ptr<StreamRegistry> turn_streams(App& app) { return stream_registry(app, StreamKindId::InterviewTurn); }

StreamHandle start_turn_reader(App& app, std::unique_ptr<http::Exchange> body) {
  // A closure holding a unique_ptr could not be copied; shared ownership keeps it copyable and the
  // exchange alive as long as the reader needs it.
  std::shared_ptr<http::Exchange> shared = std::move(body);
  return start_stream(app, turn_streams(app), StreamOwner{}, std::any(),
                      [shared = std::move(shared)](StreamOutput& out, const AbortHandle& abort) {
                        turn_event_pump(out, shared, abort);
                      });
}

}  // namespace orvik
