// Event-stream throughput. The parser on a large recorded-like stream next to
// a plain memchr scan of the same bytes (the floor), and frames per second
// from the loopback backend to the app-event sink next to the HTTP client
// reading the same body. The ratios are printed after the runs.
#include <benchmark/benchmark.h>

#include <cstring>
#include <iostream>

#include "app/app.h"
#include "bench_runs.h"
#include "net/http/http_client.h"
#include "net/sse/sse_parser.h"
#include "sse/subscription_start.h"
#include "sse/subscriptions.h"
#include "support/event_sink.h"
#include "support/fake_backend.h"

namespace {

using namespace orvik;

constexpr std::size_t kPiece = 16 * 1024;

// Neural frames as the backend sends them: ids, names, one JSON data line,
// now and then a comment or a CR LF event.
std::string neural_stream(std::size_t events) {
  std::string out;
  for (std::size_t i = 1; i <= events; ++i) {
    std::string data = "{\"kind\":\"task.progress\",\"node\":\"agent-" + std::to_string(i % 97) +
                       "\",\"seq\":" + std::to_string(i) +
                       ",\"payload\":{\"progress\":0.42,\"label\":\"能力编排 step\",\"edges\":[1,2,3]}}";
    if (i % 50 == 0) out += ": keep-alive\n\n";
    if (i % 7 == 0) {
      out += "id: " + std::to_string(i) + "\r\nevent: neural\r\ndata: " + data + "\r\n\r\n";
    } else {
      out += "id: " + std::to_string(i) + "\nevent: neural\ndata: " + data + "\n\n";
    }
  }
  return out;
}

const std::string& recorded_stream() {
  static const std::string stream = neural_stream(60000);  // about 11 MB
  return stream;
}

void BM_ParseStream(benchmark::State& state) {
  const std::string& stream = recorded_stream();
  std::size_t events = 0;
  for (auto _ : state) {
    SseBuffer buffer;
    for (std::size_t at = 0; at < stream.size(); at += kPiece) {
      buffer.append(std::string_view(stream).substr(at, kPiece));
      for (auto r = parse_sse_event(buffer); r.kind != SseParseResult::Kind::Incomplete; r = parse_sse_event(buffer))
        ++events;
    }
  }
  benchmark::DoNotOptimize(events);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}

void BM_MemchrScan(benchmark::State& state) {
  const std::string& stream = recorded_stream();
  std::size_t lines = 0;
  for (auto _ : state) {
    const char* p = stream.data();
    const char* end = p + stream.size();
    while ((p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)))) != nullptr) {
      ++lines;
      ++p;
    }
  }
  benchmark::DoNotOptimize(lines);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}

constexpr std::size_t kStreamEvents = 20000;

const std::string& served_stream() {
  static const std::string stream = neural_stream(kStreamEvents);
  return stream;
}

std::unique_ptr<http::Exchange> open(const test::FakeBackend& backend) {
  auto client = std::move(http::Client::build(600)).value();
  auto opened = client.open({"GET", backend.base_url() + "/events", {}, std::nullopt});
  return std::get<std::unique_ptr<http::Exchange>>(std::move(opened));
}

// Backend to sink: transport, parser, frame building, buffer and emission.
void BM_EndToEndFrames(benchmark::State& state) {
  test::FakeBackend backend;
  backend.on("/events", test::Answer::sse_head().then_send(served_stream()));
  std::size_t frames = 0;
  for (auto _ : state) {
    test::EventSink sink;
    Runtime runtime;
    App app(AppContext{}, sink, runtime);
    app.states().put(std::make_shared<Subscriptions>());
    start_subscription(app, "main", "bench", std::nullopt, open(backend));
    runtime.wait_idle(std::chrono::steady_clock::now() + std::chrono::seconds(120));
    frames += sink.events().size() - 1;  // without the closing frame
  }
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

// The floor: the HTTP client reading the same body and dropping it.
void BM_TransportOnly(benchmark::State& state) {
  test::FakeBackend backend;
  backend.on("/events", test::Answer::sse_head().then_send(served_stream()));
  std::size_t frames = 0;
  for (auto _ : state) {
    auto exchange = open(backend);
    while (std::holds_alternative<http::Exchange::Chunk>(exchange->read())) {
    }
    frames += kStreamEvents;
  }
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_ParseStream)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemchrScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EndToEndFrames)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TransportOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// A counter of the first run whose name starts with `prefix`; 0 when none ran.
double counter(const orvik::bench::Runs& runs, const std::string& prefix, const std::string& name) {
  for (const auto& [run_name, run] : runs) {
    if (run_name.rfind(prefix, 0) != 0) continue;
    auto found = run.counters.find(name);
    if (found != run.counters.end()) return found->second;
  }
  return 0;
}

void print_ratios(const orvik::bench::Runs& runs) {
  double parse = counter(runs, "BM_ParseStream", "bytes_per_second");
  double scan = counter(runs, "BM_MemchrScan", "bytes_per_second");
  double e2e = counter(runs, "BM_EndToEndFrames", "frames/s");
  double transport = counter(runs, "BM_TransportOnly", "frames/s");
  std::cout << "\nparser: " << parse / 1e6 << " MB/s, memchr scan: " << scan / 1e6
            << " MB/s, parser/memchr = " << (scan > 0 ? parse / scan : 0) << "\n"
            << "end to end: " << e2e << " frames/s, transport only: " << transport
            << " frames/s, end-to-end/transport = " << (transport > 0 ? e2e / transport : 0) << "\n";
}

}  // namespace

int main(int argc, char** argv) { return orvik::bench::run_benchmarks(argc, argv, print_ratios); }
