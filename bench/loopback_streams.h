#pragma once
// Event streams served by the loopback backend, for the stream readers'
// figures. A round of a reader runs from its start to its closing frame in
// the app-event sink; its floor is one thread doing the same work plainly:
// the same HTTP client reading the same body, the same parser, each event's
// data read as JSON and the same payload text written and handed to the sink
// through a delivery window.
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "app/app.h"
#include "bench_runs.h"
#include "net/http/http_client.h"
#include "net/sse/sse_parser.h"
#include "support/event_sink.h"
#include "support/fake_backend.h"

namespace orvik::bench {

// One backend, sink, runtime and app for every round of a figure; `registry`
// is the reader's state, registered in the app.
struct StreamRig {
  test::FakeBackend backend;
  test::EventSink sink;
  Runtime runtime;
  App app{AppContext{}, sink, runtime};

  template <class Registry>
  StreamRig(std::string stream, std::shared_ptr<Registry> registry) {
    backend.on("/events", test::Answer::sse_head().then_send(std::move(stream)));
    app.states().put(std::move(registry));
  }

  std::unique_ptr<http::Exchange> open() const {
    auto client = std::move(http::Client::build(600)).value();
    auto opened = client.open({"GET", backend.base_url() + "/events", {}, std::nullopt});
    return std::get<std::unique_ptr<http::Exchange>>(std::move(opened));
  }
};

// Starts the reader over the body.
using StartReader = std::function<void(App& app, std::unique_ptr<http::Exchange> body)>;

// The stream's `events` frames and the closing one reach the sink.
inline Sample reader_round(StreamRig& rig, std::size_t events, const StartReader& start) {
  rig.sink.clear();
  return timed([&] {
    start(rig.app, rig.open());
    if (!rig.sink.wait_for_count(events + 1, std::chrono::seconds(120)))
      throw std::runtime_error("frames lost: " + std::to_string(rig.sink.count()));
    return static_cast<double>(events);
  });
}

// A frame's payload from its event and its number (from 1), kept wherever
// its reader keeps it.
using WriteFrame = std::function<std::shared_ptr<const std::string>(const SseEvent& event, std::uint64_t frames)>;

inline Sample plain_round(StreamRig& rig, std::size_t events, std::string_view name, const WriteFrame& write) {
  rig.sink.clear();
  return timed([&] {
    auto exchange = rig.open();
    auto window = std::make_shared<DeliveryWindow>();
    SseBuffer buffer;
    std::uint64_t frames = 0;
    for (auto piece = exchange->read(); auto* chunk = std::get_if<http::Exchange::Chunk>(&piece);
         piece = exchange->read()) {
      buffer.append(chunk->bytes);
      for (auto r = parse_sse_event(buffer); r.kind == SseParseResult::Kind::Event; r = parse_sse_event(buffer)) {
        auto frame = write(r.event, ++frames);
        window->hand_over(frame->size(), [&] { rig.sink.emit_frame(name, std::move(frame), window); });
      }
    }
    if (frames != events) throw std::runtime_error("the plain reader lost frames");
    return static_cast<double>(frames);
  });
}

}  // namespace orvik::bench
