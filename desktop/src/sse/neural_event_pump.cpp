#include "sse/neural_event_pump.h"

#include "app/app.h"
#include "net/sse/sse_frame.h"
#include "net/sse/sse_reader.h"

namespace orvik {

namespace {

using nlohmann::json;

struct PumpState {
  const std::string& handle;
  std::optional<std::string> cursor;
  std::uint64_t frames = 0;
  std::uint64_t dropped = 0;

  json frame(std::string_view event, json seq, json data) const {
    return json{{"cursor", text_or_null(cursor)}, {"data", std::move(data)}, {"dropped", dropped},
                {"event", event},                  {"frames", frames},        {"handleId", handle},
                {"seq", std::move(seq)}};
  }
};

}  // namespace

void neural_event_pump(App& app, NeuralPump pump, const AbortHandle& abort) {
  pump.registered.wait();
  PumpState state{pump.handle, pump.cursor};
  SseReadEnd end = read_sse_stream(pump.body, abort, kNeuralReadLimit, [&](SseParseResult& parsed) {
    if (parsed.kind == SseParseResult::Kind::Rejected) {
      ++state.dropped;
      return SseNext::Continue;
    }
    SseEvent& event = parsed.event;
    ++state.frames;
    if (event.id) state.cursor = event.id;
    json frame = state.frame(event.event, text_or_null(event.id), sse_frame_data(event.data));
    pump.frame_buffer->store(frame);
    app.emit("neural-frame", frame);
    return SseNext::Continue;
  });
  if (end == SseReadEnd::Aborted) return;

  bool overrun = end == SseReadEnd::Overrun;
  json closing{{"cursor", text_or_null(state.cursor)}, {"dropped", state.dropped}};
  if (overrun) closing["reason"] = "SSE 缓冲超上限，宿主主动断开";
  app.emit("neural-frame", state.frame(overrun ? "overrun" : "disconnected", nullptr, std::move(closing)));
  pump.registry->remove_subscription(pump.handle);
}

}  // namespace orvik
