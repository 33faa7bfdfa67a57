#include "sse/neural_event_pump.h"

#include "app/app.h"
#include "core/json_read.h"
#include "net/sse/sse_parser.h"

namespace orvik {

namespace {

using nlohmann::json;

json optional_text(const std::optional<std::string>& text) { return text ? json(*text) : json(nullptr); }

// The event's data as JSON, else {"raw": text}.
json frame_data(std::string_view text) {
  if (auto parsed = read_json(text)) return std::move(parsed).value();
  return json{{"raw", text}};
}

struct PumpState {
  const std::string& handle;
  std::optional<std::string> cursor;
  std::uint64_t frames = 0;
  std::uint64_t dropped = 0;

  json frame(std::string_view event, json seq, json data) const {
    return json{{"cursor", optional_text(cursor)}, {"data", std::move(data)}, {"dropped", dropped},
                {"event", event},                  {"frames", frames},        {"handleId", handle},
                {"seq", std::move(seq)}};
  }
};

}  // namespace

void neural_event_pump(App& app, NeuralPump pump, const AbortHandle& abort) {
  pump.registered.wait();
  std::weak_ptr<http::Exchange> body = pump.body;
  abort->on_abort([body] {
    if (auto exchange = body.lock()) exchange->abort();
  });

  PumpState state{pump.handle, pump.cursor};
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
        ++state.dropped;
        continue;
      }
      SseEvent& event = parsed.event;
      ++state.frames;
      if (event.id) state.cursor = event.id;
      json frame = state.frame(event.event, optional_text(event.id), frame_data(event.data));
      pump.frame_buffer->store(frame);
      app.emit("neural-frame", frame);
    }
  }

  json closing{{"cursor", optional_text(state.cursor)}, {"dropped", state.dropped}};
  if (overrun) closing["reason"] = "SSE 缓冲超上限，宿主主动断开";
  app.emit("neural-frame", state.frame(overrun ? "overrun" : "disconnected", nullptr, std::move(closing)));
  pump.registry->remove_subscription(pump.handle);
}

}  // namespace orvik
