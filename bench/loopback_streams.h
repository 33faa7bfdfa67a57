#pragma once
// Event streams served by the loopback backend, for the stream readers'
// benchmarks: a reader's frames per second from the backend to the app-event
// sink, and the floor, the HTTP client reading the same body and dropping it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "app/app.h"
#include "net/http/http_client.h"
#include "support/event_sink.h"
#include "support/fake_backend.h"

namespace orvik::bench {

inline std::unique_ptr<http::Exchange> open_stream(const test::FakeBackend& backend) {
  auto client = std::move(http::Client::build(600)).value();
  auto opened = client.open({"GET", backend.base_url() + "/events", {}, std::nullopt});
  return std::get<std::unique_ptr<http::Exchange>>(std::move(opened));
}

// `start` registers the reader's state in a fresh app and hands it the body.
using StartReader = std::function<void(App& app, std::unique_ptr<http::Exchange> body)>;

inline void reader_frames(benchmark::State& state, const std::string& stream, const StartReader& start) {
  test::FakeBackend backend;
  backend.on("/events", test::Answer::sse_head().then_send(stream));
  std::size_t frames = 0;
  for (auto _ : state) {
    test::EventSink sink;
    Runtime runtime;
    App app(AppContext{}, sink, runtime);
    start(app, open_stream(backend));
    runtime.wait_idle(std::chrono::steady_clock::now() + std::chrono::seconds(120));
    frames += sink.events().size() - 1;  // without the closing frame
  }
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

inline void transport_floor(benchmark::State& state, const std::string& stream, std::size_t events) {
  test::FakeBackend backend;
  backend.on("/events", test::Answer::sse_head().then_send(stream));
  std::size_t frames = 0;
  for (auto _ : state) {
    auto exchange = open_stream(backend);
    while (std::holds_alternative<http::Exchange::Chunk>(exchange->read())) {
    }
    frames += events;
  }
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

}  // namespace orvik::bench
