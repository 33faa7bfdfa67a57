/*
 * Turns a reply body into page frames. start_turn_reader takes a handle, spawns the pump,
 * registers the pump's abort handle and only then sets the promise the pump waits on. The pump
 * sends one frame per accepted event until a final event, a refused send or the end of the input;
 * unless aborted, it then sends a closing frame and removes its entry.
 */
#include "interview_api/turn_event_pump.h"

#include <future>
#include <string_view>

#include "app/app.h"
#include "app/frame_delivery.h"
#include "contract/events.h"
#include "interview_api/turn_frame.h"
#include "net/sse/sse_frame.h"
#include "net/sse/sse_reader.h"

namespace orvik {

namespace {

bool ends_turn(std::string_view event) {
  return event == "turn.done" || event == "turn.error" || event == "turn.interrupted";
}

}  // namespace

void turn_event_pump(App& app, TurnPump pump, const AbortHandle& abort) {
  pump.registered.wait();
  FrameDelivery delivery(app, events::kTurnFrame, abort);
  std::uint64_t frames = 0;
  SseReadEnd end = read_sse_stream(pump.body, abort, kTurnReadLimit, [&](SseParseResult& parsed) {
    if (parsed.kind == SseParseResult::Kind::Rejected) return SseNext::Continue;
    const SseEvent& event = parsed.event;
    // Rejected events returned above, so they leave no gap: with the second of three rejected, the
    // frames carry 1 and 2, and the closing text also gets 2.
    ++frames;
    // A page that falls behind holds the reader here, and the transfer waits with it.
    if (!delivery.send(std::make_shared<const std::string>(
            turn_frame_text(pump.handle, event.event, event.id, frames, event_data_json(event.data)))))
      return SseNext::Stop;
    return ends_turn(event.event) ? SseNext::Stop : SseNext::Continue;
  });
  if (end == SseReadEnd::Aborted) return;
  if (!delivery.send(std::make_shared<const std::string>(turn_closing_text(pump.handle, frames)))) return;
  pump.registry->remove(pump.handle);
  // Dropping the body here closes the connection.
}

std::uint64_t start_turn_reader(App& app, std::unique_ptr<http::Exchange> body) {
  auto registry = turn_streams(app);
  std::uint64_t handle = registry->next_handle();
  std::promise<void> registered;
  TurnPump pump{handle, std::move(body), registry, registered.get_future().share()};
  // The pump owns the body and shares the registry, but holds the app by reference, so the app
  // must outlive this reader.
  AbortHandle reader = app.runtime().spawn_stream([&app, pump = std::move(pump)](const AbortHandle& abort) mutable {
    turn_event_pump(app, std::move(pump), abort);
  });
  registry->insert(handle, std::move(reader));
  registered.set_value();
  return handle;
}

}  // namespace orvik
