// Event-stream throughput. The parser on a large recorded-like stream next to
// a plain memchr scan of the same bytes (the floor), and frames per second
// from the loopback backend to the app-event sink next to the HTTP client
// reading the same body. The ratios are printed after the runs.
#include <benchmark/benchmark.h>

#include <cstring>
#include <iostream>

#include "bench_runs.h"
#include "loopback_streams.h"
#include "net/sse/sse_parser.h"
#include "sse/subscription_start.h"
#include "sse/subscriptions.h"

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

// Backend to sink: transport, parser, frame building, buffer and emission.
void BM_EndToEndFrames(benchmark::State& state) {
  bench::reader_frames(state, served_stream(), [](App& app, std::unique_ptr<http::Exchange> body) {
    app.states().put(std::make_shared<Subscriptions>());
    start_subscription(app, "main", "bench", std::nullopt, std::move(body));
  });
}

// The floor: the HTTP client reading the same body and dropping it.
void BM_TransportOnly(benchmark::State& state) { bench::transport_floor(state, served_stream(), kStreamEvents); }

BENCHMARK(BM_ParseStream)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemchrScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EndToEndFrames)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TransportOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

void print_ratios(const orvik::bench::Runs& runs) {
  double parse = bench::counter(runs, "BM_ParseStream", "bytes_per_second");
  double scan = bench::counter(runs, "BM_MemchrScan", "bytes_per_second");
  double e2e = bench::counter(runs, "BM_EndToEndFrames", "frames/s");
  double transport = bench::counter(runs, "BM_TransportOnly", "frames/s");
  std::cout << "\nparser: " << parse / 1e6 << " MB/s, memchr scan: " << scan / 1e6
            << " MB/s, parser/memchr = " << (scan > 0 ? parse / scan : 0) << "\n"
            << "end to end: " << e2e << " frames/s, transport only: " << transport
            << " frames/s, end-to-end/transport = " << (transport > 0 ? e2e / transport : 0) << "\n";
}

}  // namespace

int main(int argc, char** argv) { return orvik::bench::run_benchmarks(argc, argv, print_ratios); }
