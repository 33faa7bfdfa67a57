#include "interview_api/turn_event_pump.h"

#include <future>
#include <string_view>

#include "app/app.h"
#include "net/sse/sse_frame.h"
#include "net/sse/sse_reader.h"

namespace orvik {

namespace {

using nlohmann::json;

bool ends_turn(std::string_view event) {
  return event == "turn.done" || event == "turn.error" || event == "turn.interrupted";
}

}  // namespace

void turn_event_pump(App& app, TurnPump pump, const AbortHandle& abort) {
  pump.registered.wait();
  std::uint64_t frames = 0;
  SseReadEnd end = read_sse_stream(pump.body, abort, kTurnReadLimit, [&](SseParseResult& parsed) {
    if (parsed.kind == SseParseResult::Kind::Rejected) return SseNext::Continue;
    const SseEvent& event = parsed.event;
    ++frames;
    app.emit("iv-turn-frame", json{{"data", sse_frame_data(event.data)},
                                   {"event", event.event},
                                   {"frames", frames},
                                   {"handleId", pump.handle},
                                   {"seq", text_or_null(event.id)}});
    return ends_turn(event.event) ? SseNext::Stop : SseNext::Continue;
  });
  if (end == SseReadEnd::Aborted) return;
  app.emit("iv-turn-frame", json{{"data", {{"frames", frames}}},
                                 {"event", "disconnected"},
                                 {"handleId", pump.handle},
                                 {"seq", nullptr}});
  pump.registry->remove(pump.handle);
  // Dropping the body here closes the connection.
}

std::uint64_t start_turn_reader(App& app, std::unique_ptr<http::Exchange> body) {
  auto registry = turn_streams(app);
  std::uint64_t handle = registry->next_handle();
  std::promise<void> registered;
  TurnPump pump{handle, std::move(body), registry, registered.get_future().share()};
  AbortHandle reader = app.runtime().spawn_stream(
      [&app, pump = std::move(pump)](const AbortHandle& abort) mutable { turn_event_pump(app, std::move(pump), abort); });
  registry->insert(handle, std::move(reader));
  registered.set_value();
  return handle;
}

}  // namespace orvik
