#include "commands/neural/neural_event_pump.h"

#include "commands/neural/neural_frame.h"
#include "net/sse/sse_reader.h"

namespace orvik {

void neural_event_pump(StreamOutput& out, const NeuralPump& pump, const AbortHandle& abort) {
  const std::string handle = out.handle_text();
  std::optional<std::string> cursor = pump.cursor;
  std::uint64_t frames = 0;
  std::uint64_t dropped = 0;
  auto fields = [&](std::string_view event, const std::optional<std::string>& seq) {
    return FrameFields{handle, event, seq, cursor, frames, dropped};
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
    bool sent = out.send(std::move(frame), [&](const auto& kept) { pump.frame_buffer->store(kept); });
    return sent ? SseNext::Continue : SseNext::Stop;
  });
  if (end == SseReadEnd::Aborted) return;

  bool overrun = end == SseReadEnd::Overrun;
  out.finish(std::make_shared<const std::string>(neural_frame_text(
      fields(overrun ? "overrun" : "disconnected", std::nullopt), closing_data_json(cursor, dropped, overrun))));
}

}  // namespace orvik
