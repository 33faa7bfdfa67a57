#pragma once
// Event streams served by the loopback backend, for the stream readers'
// figures. A round of a reader runs from its start to its closing frame in
// the app-event sink; its floor is one thread doing the same work plainly
// with nothing of the reader's own: libcurl reading the same body, the
// floors' own splitter, each event's data read as JSON by the JSON library
// and the same payload text written by the floors' own frames and handed to
// the sink through a delivery window.
#include <curl/curl.h>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "app/app.h"
#include "bench_runs.h"
#include "net/http/http_client.h"
#include "plain_splitter.h"
#include "support/blank_states.h"
#include "support/event_sink.h"
#include "support/fake_backend.h"

namespace orvik::bench {

// One backend, sink, runtime and app for every round of a figure; `registry`
// is the reader's state, registered in the app.
struct StreamRig {
  test::FakeBackend backend;
  test::EventSink sink;
  Runtime runtime;
  App app;

  template <class Registry>
  StreamRig(std::string stream, std::shared_ptr<Registry> registry)
      : app{AppContext{}, sink, runtime, test::blank_states().with(std::move(registry))} {
    backend.on("/events", test::Answer::sse_head().then_send(std::move(stream)));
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
using WriteFrame = std::function<std::shared_ptr<const std::string>(const PlainEvent& event, std::uint64_t frames)>;

inline Sample plain_round(StreamRig& rig, std::size_t events, std::string_view name, const WriteFrame& write) {
  rig.sink.clear();
  return timed([&] {
    struct Reading {
      StreamRig& rig;
      std::string_view name;
      const WriteFrame& write;
      PlainSplitter splitter;
      std::shared_ptr<DeliveryWindow> window = std::make_shared<DeliveryWindow>();
      std::uint64_t frames = 0;
    } reading{rig, name, write, {}};
    auto on_body = +[](char* bytes, std::size_t size, std::size_t count, void* user) {
      auto* r = static_cast<Reading*>(user);
      r->splitter.feed(std::string_view(bytes, size * count), [r](const PlainEvent& e) {
        auto frame = r->write(e, ++r->frames);
        r->window->hand_over(frame->size(), [&] { r->rig.sink.emit_frame(r->name, std::move(frame), r->window); });
      });
      return size * count;
    };
    const std::string url = rig.backend.base_url() + "/events";
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reading);
    CURLcode rc = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    if (rc != CURLE_OK || reading.frames != events) throw std::runtime_error("the plain reader lost frames");
    return static_cast<double>(reading.frames);
  });
}

// The floor's frames must be the reader's (the closing one aside), or the
// bench stops.
inline void same_frames(StreamRig& rig, std::size_t events, const StartReader& start, std::string_view name,
                        const WriteFrame& write) {
  reader_round(rig, events, start);
  auto ours = rig.sink.events();
  plain_round(rig, events, name, write);
  auto plain = rig.sink.events();
  if (ours.size() != events + 1 || plain.size() != events) throw std::runtime_error("frames lost");
  for (std::size_t i = 0; i < events; ++i)
    if (ours[i].event != plain[i].event || ours[i].payload != plain[i].payload)
      throw std::runtime_error("the floor wrote another frame " + std::to_string(i + 1));
}

}  // namespace orvik::bench
