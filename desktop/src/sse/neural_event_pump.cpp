#include "sse/neural_event_pump.h"

#include "app/app.h"
#include "sse/neural_frame.h"
#include "net/sse/sse_parser.h"

namespace orvik {

void neural_event_pump(App& app, NeuralPump pump, const AbortHandle& abort) {
  pump.registered.wait();
  std::weak_ptr<http::Exchange> body = pump.body;
  auto window = std::make_shared<DeliveryWindow>();
  abort->on_abort([body, window] {
    window->close();
    if (auto exchange = body.lock()) exchange->abort();
  });

  std::optional<std::string> cursor = pump.cursor;
  std::uint64_t frames = 0;
  std::uint64_t dropped = 0;
  auto fields = [&](std::string_view event, const std::optional<std::string>& seq) {
    return FrameFields{pump.handle, event, seq, cursor, frames, dropped};
  };
  SseBuffer buffer;
  bool overrun = false;
  for (;;) {
    if (abort->aborted()) return;
    auto piece = pump.body->read();
    if (abort->aborted()) return;
    auto* chunk = std::get_if<http::Exchange::Chunk>(&piece);
    if (chunk == nullptr) break;  // end of body, read failure or time limit
    buffer.append(chunk->bytes);
    if (buffer.size() > kNeuralReadLimit) {
      overrun = true;
      buffer.clear();
      break;
    }
    for (auto parsed = parse_sse_event(buffer); parsed.kind != SseParseResult::Kind::Incomplete;
         parsed = parse_sse_event(buffer)) {
      if (parsed.kind == SseParseResult::Kind::Rejected) {
        ++dropped;
        continue;
      }
      SseEvent& event = parsed.event;
      ++frames;
      if (event.id) cursor = event.id;
      auto frame = std::make_shared<const std::string>(
          neural_frame_text(fields(event.event, event.id), event_data_json(event.data)));
      // Room first: a page that falls behind holds the reader here, and the
      // transfer waits with it.
      if (!window->reserve(frame->size())) return;
      pump.frame_buffer->store(frame);
      app.emit_frame("neural-frame", std::move(frame), window);
    }
  }

  std::string closing = closing_data_json(cursor, dropped, overrun);
  auto frame = std::make_shared<const std::string>(
      neural_frame_text(fields(overrun ? "overrun" : "disconnected", std::nullopt), closing));
  if (!window->reserve(frame->size())) return;  // aborted meanwhile: nothing more goes out
  app.emit_frame("neural-frame", std::move(frame), window);
  pump.registry->remove_subscription(pump.handle);
}

}  // namespace orvik
