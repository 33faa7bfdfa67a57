// Interview turn streams.
//
// turn.frames: frames per second from the loopback backend to the app-event
// sink through the turn reader (transport, the shared read loop, frame text,
// bounded delivery, emission), next to one thread doing the same work
// plainly with code of its own (loopback_streams.h): libcurl, the floors'
// splitter, data reading and turn frame text, handed to the sink.
//
// turn.service: whole streamed turns of the real interview service, a fresh
// interview of five answers a round, each turn from the command to its
// "disconnected" frame printed by orvik-cmd, next to the same turns posted
// straight to the service and their streams read whole.
#include <stdexcept>

#include "bench_runs.h"
#include "commands/interview/turn_events.h"
#include "loopback_streams.h"
#include "plain_frames.h"
#include "streams/streams.h"
#include "support/clients.h"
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
        out += id + "event: turn.sentence\ndata: {\"index\":" + std::to_string(i) +
               ",\"text\":\"先做点单和取餐提醒。\"}\n\n";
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

bench::StreamRig& turn_rig() {
  static bench::StreamRig rig(turn_stream(), std::make_shared<Streams>());
  return rig;
}

void start_reader(App& app, std::unique_ptr<http::Exchange> body) { start_turn_reader(app, std::move(body)); }

bench::Sample reader_round() { return bench::reader_round(turn_rig(), kStreamEvents, start_reader); }

// The reader's handles count up from 1, the one the floor writes.
std::shared_ptr<const std::string> plain_frame(const bench::PlainEvent& e, std::uint64_t frames) {
  return std::make_shared<const std::string>(
      bench::plain_turn_frame(1, e.event, e.id, frames, bench::plain_data_json(e.data)));
}

bench::Sample plain_round() { return bench::plain_round(turn_rig(), kStreamEvents, "iv-turn-frame", plain_frame); }

const std::vector<std::string> kAnswers = {"做一个咖啡店的网站，可以在线点单", "店里的常客和店员",
                                           "早上上班前排队的时候", "现在都在店里排队口头点单", "先做点单和取餐提醒"};

json turn_body(const std::string& session, const std::string& answer) {
  return {{"session_id", session}, {"text", answer}, {"synth", false}};
}

// The service, and orvik-cmd pointed at it.
struct ServiceRig {
  test::ServiceProcess service{{"--max-sessions", "4096"}};
  test::TempHome home;
  std::unique_ptr<test::CmdSession> console;

  ServiceRig() {
    test::CmdOptions options =
        test::settings_cmd_options(home, {{"ORVIK_DESKTOP_ALLOWED_LOCAL_PORTS", std::to_string(service.port())},
                                          {"ORVIK_DESKTOP_TEST_KEY", test::kServiceKey}});
    options.flags = {"--linger", "30"};
    console = std::make_unique<test::CmdSession>(options);
    console->call(test::request("app_set_config",
                                {{"patch", {{"apiBaseUrl", "http://127.0.0.1:" + std::to_string(service.port())}}}}));
  }
};

ServiceRig& service_rig() {
  static ServiceRig rig;
  return rig;
}

bench::Sample console_turns_round() {
  test::CmdSession& console = *service_rig().console;
  return bench::timed([&] {
    json session = console.call(
        test::request("interview_api", {{"method", "POST"}, {"path", "/session"}, {"body", json::object()}}));
    const std::string id = session["ok"].value("session_id", "");
    for (const std::string& answer : kAnswers) {
      // The turn's frames come after its request: the lines of the turns
      // before are not looked through again.
      const std::size_t from = console.line_count();
      json handle = console.call(test::request("interview_turn_stream", {{"body", turn_body(id, answer)}}))["ok"];
      if (!handle.is_number()) throw std::runtime_error("the turn did not start: " + handle.dump());
      bool ended = console.wait_for([&](const std::vector<json>& lines) {
        for (auto line = lines.rbegin(); line != lines.rend() - static_cast<std::ptrdiff_t>(from); ++line) {
          if (line->value("event", "") != "iv-turn-frame" || (*line)["payload"]["handleId"] != handle) continue;
          return (*line)["payload"]["event"] == "disconnected" && (*line)["payload"]["data"].value("frames", 0) > 0;
        }
        return false;
      });
      if (!ended) throw std::runtime_error("the turn did not end");
    }
    return static_cast<double>(kAnswers.size());
  });
}

bench::Sample direct_turns_round() {
  const std::uint16_t port = service_rig().service.port();
  return bench::timed([&] {
    json session = test::json_of(test::call(port, "POST", "/api/v1/interview/session", json::object()));
    const std::string id = session.value("session_id", "");
    for (const std::string& answer : kAnswers) {
      auto reply = test::call(port, "POST", "/api/v1/interview/turn/stream?once=0", turn_body(id, answer));
      auto events = test::parse_events(reply.body);
      if (reply.status != 200 || events.empty() || events.back().event != "turn.done")
        throw std::runtime_error("the turn did not end: " + reply.body.substr(0, 200));
    }
    return static_cast<double>(kAnswers.size());
  });
}

const bench::Unit kMsPerTurn{"ms/turn", bench::Better::Lower, 1e3};

}  // namespace

int main(int argc, char** argv) {
  bench::same_frames(turn_rig(), kStreamEvents, start_reader, "iv-turn-frame", plain_frame);
  return bench::run_figures(argc, argv,
                            {{"turn.frames",
                              bench::kPerSecond,
                              {"backend to event sink, turn reader thread", reader_round},
                              {"one thread: libcurl, own splitter and turn frames, sink", plain_round}},
                             {"turn.service",
                              kMsPerTurn,
                              {"service turn through orvik-cmd to its printed frames", console_turns_round},
                              {"same turns posted to the service, streams read whole", direct_turns_round}}});
}
