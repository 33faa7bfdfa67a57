// Interview turn-stream throughput. Frames per second from the loopback
// backend to the app-event sink through the turn reader, next to the neural
// reader on the same bytes and to the HTTP client reading them alone (the
// floor); then whole streamed turns of the real interview service through
// orvik-cmd, from the command to its printed frames. The ratios are printed
// after the runs.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench_runs.h"
#include "interview_api/turn_event_pump.h"
#include "interview_api/turn_streams.h"
#include "loopback_streams.h"
#include "sse/subscription_start.h"
#include "sse/subscriptions.h"
#include "support/cmd_session.h"
#include "support/service_process.h"
#include "support/settings_env.h"

namespace {

using namespace orvik;
using nlohmann::json;

constexpr std::size_t kStreamEvents = 20000;

// A long turn as the service sends it: per sentence a delta, the sentence,
// now and then an audio piece; ids on every event; the final event last.
const std::string& turn_stream() {
  static const std::string stream = [] {
    std::string out;
    std::string so_far;
    const std::string audio(4096, 'A');
    for (std::size_t i = 1; i < kStreamEvents; ++i) {
      std::string id = "id: " + std::to_string(i) + "\n";
      if (i % 10 == 0) {
        out += id + "event: turn.audio\ndata: {\"data\":\"" + audio + "\",\"seq\":" + std::to_string(i / 10) + "}\n\n";
      } else if (i % 2 == 0) {
        out += id + "event: turn.sentence\ndata: {\"index\":" + std::to_string(i) + ",\"text\":\"先做点单和取餐提醒。\"}\n\n";
      } else {
        so_far = so_far.size() > 300 ? "" : so_far + "好的";
        out += id + "event: turn.reply.delta\ndata: {\"so_far\":\"" + so_far + "\",\"text\":\"好的\"}\n\n";
      }
    }
    out += "id: " + std::to_string(kStreamEvents) + "\nevent: turn.done\ndata: {\"phase\":\"goal\"}\n\n";
    return out;
  }();
  return stream;
}

// Backend to sink through the turn reader, and through the neural reader.
void BM_TurnReader(benchmark::State& state) {
  bench::reader_frames(state, turn_stream(), [](App& app, std::unique_ptr<http::Exchange> body) {
    app.states().put(std::make_shared<TurnStreams>());
    start_turn_reader(app, std::move(body));
  });
}

void BM_NeuralReader(benchmark::State& state) {
  bench::reader_frames(state, turn_stream(), [](App& app, std::unique_ptr<http::Exchange> body) {
    app.states().put(std::make_shared<Subscriptions>());
    start_subscription(app, "main", "bench", std::nullopt, std::move(body));
  });
}

void BM_TransportOnly(benchmark::State& state) { bench::transport_floor(state, turn_stream(), kStreamEvents); }

const std::vector<std::string> kAnswers = {"做一个咖啡店的网站，可以在线点单", "店里的常客和店员", "早上上班前排队的时候",
                                           "现在都在店里排队口头点单", "先做点单和取餐提醒"};

// Whole silent turns of the real service, each from the command to its
// "disconnected" frame printed by orvik-cmd.
void BM_ServiceTurns(benchmark::State& state) {
  test::ServiceProcess service;
  test::TempHome home;
  test::CmdOptions options = test::settings_cmd_options(
      home, {{"ORVIK_DESKTOP_ALLOWED_LOCAL_PORTS", std::to_string(service.port())}, {"ORVIK_DESKTOP_TEST_KEY", test::kServiceKey}});
  options.flags = {"--linger", "30"};
  test::CmdSession console(options);
  console.call(test::request("app_set_config", {{"patch", {{"apiBaseUrl", "http://127.0.0.1:" + std::to_string(service.port())}}}}));
  json session = console.call(test::request("interview_api", {{"method", "POST"}, {"path", "/session"}, {"body", json::object()}}));
  const std::string id = session["ok"].value("session_id", "");
  std::size_t frames = 0;
  std::size_t turns = 0;
  for (auto _ : state) {
    json body{{"session_id", id}, {"text", kAnswers[turns % kAnswers.size()]}, {"synth", false}};
    json handle = console.call(test::request("interview_turn_stream", {{"body", body}}))["ok"];
    std::size_t seen = 0;
    console.wait_for([&](const std::vector<json>& lines) {
      seen = 0;
      for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        if (line->value("event", "") != "iv-turn-frame" || (*line)["payload"]["handleId"] != handle) continue;
        if ((*line)["payload"]["event"] == "disconnected") seen = (*line)["payload"]["data"].value("frames", 0);
        return seen > 0;
      }
      return false;
    });
    frames += seen;
    ++turns;
  }
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
  state.counters["turns/s"] = benchmark::Counter(static_cast<double>(turns), benchmark::Counter::kIsRate);
  state.counters["frames/turn"] = turns > 0 ? static_cast<double>(frames) / static_cast<double>(turns) : 0;
}

void print_ratios(const bench::Runs& runs) {
  double turn = bench::counter(runs, "turn_reader", "frames/s");
  double neural = bench::counter(runs, "neural_reader", "frames/s");
  double transport = bench::counter(runs, "transport_only", "frames/s");
  double service = bench::counter(runs, "service_turns", "frames/s");
  std::printf("\nturn reader: %.0f frames/s, neural reader: %.0f frames/s, transport only (floor): %.0f frames/s\n", turn,
              neural, transport);
  std::printf("  turn/transport = %.3f, turn/neural = %.3f\n", transport > 0 ? turn / transport : 0,
              neural > 0 ? turn / neural : 0);
  std::printf("service -> orvik-cmd: %.0f frames/s (%.1f turns/s, %.1f frames a turn)\n", service,
              bench::counter(runs, "service_turns", "turns/s"), bench::counter(runs, "service_turns", "frames/turn"));
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("turn_reader", BM_TurnReader)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("neural_reader", BM_NeuralReader)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("transport_only", BM_TransportOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("service_turns", BM_ServiceTurns)->Unit(benchmark::kMillisecond)->UseRealTime();
  return orvik::bench::run_benchmarks(argc, argv, print_ratios);
}
