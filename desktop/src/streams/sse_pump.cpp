#include "streams/sse_pump.h"

#include "net/sse/sse_frame.h"
#include "streams/stream_start.h"
#include "streams/streams.h"

namespace orvik {

namespace {

void pump(StreamOutput& out, const SseKind& kind, const std::shared_ptr<http::Exchange>& body, const std::any& held,
          std::optional<std::string> cursor, const AbortHandle& abort) {
  SseProgress at{out.handle(), out.handle_text(), std::move(cursor)};
  // The frames of one read go out as one batch.
  auto on_event = [&](SseParseResult& parsed) {
    if (parsed.kind == SseParseResult::Kind::Rejected) {
      ++at.dropped;
      return SseNext::Continue;
    }
    const SseEvent& event = parsed.event;
    ++at.frames;
    if (event.id) at.cursor = event.id;
    auto frame = std::make_shared<const std::string>(kind.frame(at, event, event_data_json(event.data)));
    // Room first: a page that falls behind holds the reader here, and the
    // transfer waits with it. What the kind keeps is taken as the frame goes out.
    if (!out.send_in_batch(std::move(frame), [&](const SseFrame& sent) { kind.keep(held, sent); }))
      return SseNext::Stop;
    return kind.closes(event.event) ? SseNext::Stop : SseNext::Continue;
  };
  SseReadEnd end = read_sse_stream(body, abort, kind.read_limit, on_event, [&] { out.end_batch(); });
  if (end == SseReadEnd::Aborted) {
    out.end_batch();  // what went out before the abort is a batch too
    return;
  }
  out.finish(std::make_shared<const std::string>(kind.last_frame(at, end)));
}

}  // namespace

StreamHandle start_sse_stream(App& app, const SseKind& kind, SseStart start) {
  std::shared_ptr<http::Exchange> body = std::move(start.body);
  return start_stream(app, stream_registry(app, kind.stream), std::move(start.owner), start.held,
                      [&kind, body = std::move(body), held = start.held, cursor = std::move(start.cursor)](
                          StreamOutput& out, const AbortHandle& abort) { pump(out, kind, body, held, cursor, abort); });
}

}  // namespace orvik
