// Speech websocket throughput and latency, against one loopback peer: the
// tests' Python websockets peer (Debian's python3-websockets), which answers
// every audio frame with {"type":"ack","n":…}.
//
// speech.frames: 200 ms microphone frames (6400 bytes, as the page sends
// them) per second through iv_asr_stream_audio (argument check, base64
// decode, the queue, the writer, the socket) until the peer's last ack has
// come back to the page as an app event; next to Python's websockets client
// sending the same frames to the same peer and reading the same acks (the
// floor, bench/speech_socket_floor.py).
//
// speech.round_trip: one frame out and its ack back, the next only then;
// the same floor.
#include <future>
#include <stdexcept>

#include "app/app.h"
#include "bench_runs.h"
#include "commands/dispatcher.h"
#include "core/base64.h"
#include "startup/build_context.h"
#include "startup/command_table.h"
#include "startup/setup_steps.h"
#include "support/event_sink.h"
#include "support/python_peer.h"
#include "support/settings_env.h"
#include "support/temp_home.h"

namespace {

using namespace orvik;
using bench::Figure;
using bench::Sample;
using nlohmann::json;

constexpr std::size_t kFrameBytes = 6400;
constexpr int kRateFrames = 3000;
constexpr int kRoundTrips = 300;

test::PythonPeer& peer() {
  static test::PythonPeer peer;
  return peer;
}

std::string peer_base() { return "http://127.0.0.1:" + std::to_string(peer().port()) + "/ack"; }

// The console's side in this process: the real states and commands behind a
// sink that takes every frame at once, as a listening page does.
class Console {
 public:
  Console()
      : env_(home_, {{"ORVIK_DESKTOP_ALLOWED_LOCAL_PORTS", std::to_string(peer().port())},
                     {"ORVIK_DESKTOP_TEST_KEY", "speech-bench-key-0001"}}),
        app_(app_context(), sink_, runtime_, make_shared_states(app_context())),
        dispatcher_(app_, command_table()) {
    must(call("app_set_config", {{"patch", {{"apiBaseUrl", peer_base()}}}}));
    handle_ = must(call("iv_asr_stream_start", json::object())).get<std::uint64_t>();
    // Until the peer has greeted and pinged: only acks come after.
    if (!sink_.wait_for([](const auto& events) {
          for (const auto& e : events)
            if (e.payload["event"] == "asr.pong") return true;
          return false;
        }))
      throw std::runtime_error("the peer never greeted");
    sink_.clear();
    frame_ = base64_encode(std::string(kFrameBytes, '\x55'));
  }

  // The session ends before the runtime and the app it reports to.
  ~Console() {
    call("iv_asr_stream_close", {{"handle", handle_}});
    sink_.wait_for([](const auto& events) {
      for (const auto& e : events)
        if (e.payload["event"] == "asr.disconnected") return true;
      return false;
    });
  }

  // `n` frames queued back to back, until the n-th ack is in.
  double frames(int n) {
    const std::size_t before = sink_.count();
    for (int i = 0; i < n; ++i) audio();
    await(before + n);
    return n;
  }

  double round_trips(int n) {
    for (int i = 0; i < n; ++i) {
      const std::size_t before = sink_.count();
      audio();
      await(before + 1);
    }
    return n;
  }

 private:
  Reply call(const std::string& name, json args) {
    std::promise<Reply> settled;
    Call c{name, std::move(args), "main", [&settled](Reply r) { settled.set_value(std::move(r)); }};
    if (!dispatcher_.invoke(c)) throw std::runtime_error("no command " + name);
    return settled.get_future().get();
  }

  static json must(const Reply& reply) {
    if (!reply.ok()) throw std::runtime_error(reply.error());
    return reply.value();
  }

  void audio() {
    if (must(call("iv_asr_stream_audio", {{"handle", handle_}, {"pcmBase64", frame_}})) != true)
      throw std::runtime_error("the session's queue closed");
  }

  void await(std::size_t count) {
    if (!sink_.wait_for_count(count)) throw std::runtime_error("acks missing");
    sink_.clear();
  }

  test::TempHome home_;
  test::ScopedSettingsEnv env_;
  test::EventSink sink_;
  Runtime runtime_;
  App app_;
  Dispatcher dispatcher_;
  std::uint64_t handle_ = 0;
  std::string frame_;
};

Console& console() {
  static Console console;
  return console;
}

class Floor {
 public:
  Floor()
      : client_("bench/speech_socket_floor.py",
                {"ws://127.0.0.1:" + std::to_string(peer().port()) + "/ack/api/v1/interview/asr/stream"}) {
    if (client_.read_line() != "ready") throw std::runtime_error("the floor client did not connect");
  }

  double run(const std::string& what, int n) {
    client_.write_line(what + " " + std::to_string(n) + " " + std::to_string(kFrameBytes));
    if (client_.read_line() != "done") throw std::runtime_error("the floor client failed");
    return n;
  }

 private:
  test::PythonProcess client_;
};

Floor& floor_client() {
  static Floor floor;
  return floor;
}

}  // namespace

int main(int argc, char** argv) {
  using bench::timed;
  const std::string floor_name = "Python websockets client, same peer";
  const std::vector<Figure> figures = {
      {"speech.frames",
       {"frames/s", bench::Better::Higher, 1},
       {"iv_asr_stream_audio to the page's ack", [] { return timed([] { return console().frames(kRateFrames); }); }},
       {floor_name, [] { return timed([] { return floor_client().run("rate", kRateFrames); }); }}},
      {"speech.round_trip",
       bench::kMs,
       {"one frame and its ack", [] { return timed([] { return console().round_trips(kRoundTrips); }); }},
       {floor_name, [] { return timed([] { return floor_client().run("rtt", kRoundTrips); }); }}},
  };
  return bench::run_figures(argc, argv, figures);
}
