#include "sse/neural_event_pump.h"

#include "app/app.h"
#include "app/frame_delivery.h"
#include "contract/events.h"
#include "net/sse/sse_reader.h"
#include "sse/neural_frame.h"

namespace orvik {

void neural_event_pump(App& app, NeuralPump pump, const AbortHandle& abort) {
  pump.registered.wait();
  FrameDelivery delivery(app, events::kNeuralFrame, abort);
  std::optional<std::string> cursor = pump.cursor;
  std::uint64_t frames = 0;
  std::uint64_t dropped = 0;
  auto fields = [&](std::string_view event, const std::optional<std::string>& seq) {
    return FrameFields{pump.handle, event, seq, cursor, frames, dropped};
  };
  SseReadEnd end = read_sse_stream(pump.body, abort, kNeuralReadLimit, [&](SseParseResult& parsed) {
    if (parsed.kind == SseParseResult::Kind::Rejected) {
      ++dropped;
      return SseNext::Continue;
    }
    SseEvent& event = parsed.event;
    ++frames;
    if (event.id) cursor = event.id;
    auto frame = std::make_shared<const std::string>(
        neural_frame_text(fields(event.event, event.id), event_data_json(event.data)));
    // Room first: a page that falls behind holds the reader here, and the
    // transfer waits with it. The frame is kept for replay as it goes out.
    bool sent = delivery.send(std::move(frame), [&](const auto& kept) { pump.frame_buffer->store(kept); });
    return sent ? SseNext::Continue : SseNext::Stop;
  });
  if (end == SseReadEnd::Aborted) return;

  bool overrun = end == SseReadEnd::Overrun;
  auto closing = std::make_shared<const std::string>(neural_frame_text(
      fields(overrun ? "overrun" : "disconnected", std::nullopt), closing_data_json(cursor, dropped, overrun)));
  if (!delivery.send(std::move(closing))) return;  // aborted meanwhile: nothing more goes out
  pump.registry->remove_subscription(pump.handle);
}

}  // namespace orvik
