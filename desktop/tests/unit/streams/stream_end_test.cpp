// The end rule, the same for every stream kind, in-process over real
// streams (a loopback event-stream backend, a loopback websocket peer): a
// stream that ends by itself sends exactly one last event, and its registry
// entry is gone before that event reaches the page; a removed stream sends
// that one last event only when its kind lets it drain (speech), and none
// when its reader is aborted.
#include <gtest/gtest.h>

#include <mutex>

#include "app/app.h"
#include "commands/interview/turn_events.h"
#include "commands/neural/subscription_start.h"
#include "commands/speech/session_start.h"
#include "commands/speech/speech_kinds.h"
#include "contract/frames.h"
#include "net/http/http_client.h"
#include "settings/bridge_state.h"
#include "streams/streams.h"
#include "support/blank_states.h"
#include "support/event_sink.h"
#include "support/fake_backend.h"
#include "support/temp_dir.h"
#include "support/ws_peer.h"

namespace orvik::test {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

enum class End { ByItself, Removed };

// A page that notes, as each last event reaches it, how many streams of
// the kind the registry still holds.
class EndWatch : public EventSink {
 public:
  void watch(std::shared_ptr<StreamRegistry> registry, std::string last_event) {
    registry_ = std::move(registry);
    last_event_ = std::move(last_event);
  }
  void emit_frame(std::string_view event, std::shared_ptr<const std::string> payload_json,
                  std::shared_ptr<DeliveryWindow> window) override {
    if (json::parse(*payload_json)["event"] == last_event_) {
      std::lock_guard lock(mutex_);
      left_at_last_.push_back(registry_->count());
    }
    EventSink::emit_frame(event, std::move(payload_json), std::move(window));
  }
  std::vector<std::size_t> left_at_last() const {
    std::lock_guard lock(mutex_);
    return left_at_last_;
  }

 private:
  std::shared_ptr<StreamRegistry> registry_;
  std::string last_event_;
  mutable std::mutex mutex_;
  std::vector<std::size_t> left_at_last_;
};

// A removed session's closing handshake that the peer leaves open ends soon.
AppContext short_close() {
  AppContext context;
  context.speech.close_limit = 500ms;
  return context;
}

// A session's start is audited.
std::shared_ptr<BridgeState> audited_in(const TempDir& folder) {
  auto bridge = std::make_shared<BridgeState>();
  bridge->audit_path.set(folder.path() / "audit.jsonl");
  return bridge;
}

struct Rig {
  TempDir folder{"orvik-stream-end"};
  FakeBackend backend;
  WsPeer peer;
  EndWatch page;
  Runtime runtime;
  App app{short_close(), page, runtime, blank_states().with(audited_in(folder))};
  std::shared_ptr<Streams> streams = app.states().get_shared<Streams>();

  explicit Rig(End end)
      : peer([end](PeerConnection& c) {
          c.accept();
          if (end == End::Removed) return c.answer_close_and_hold();
          c.next();  // the first message
          c.close();
        }) {
    // One event, then the body ends, or holds on until the test is over.
    Answer stream = Answer::sse_head().then_send("id: 1\ndata: {}\n\n");
    if (end == End::Removed) stream.then_stall();
    backend.on("/events", std::move(stream));
  }
  ~Rig() {
    backend.release();
    streams->remove_all();
    runtime.wait_idle(std::chrono::steady_clock::now() + 20s);
  }

  std::unique_ptr<http::Exchange> open_events() {
    auto client = std::move(http::Client::build(600)).value();
    auto opened = client.open({"GET", backend.base_url() + "/events", {}, std::nullopt});
    return std::get<std::unique_ptr<http::Exchange>>(std::move(opened));
  }

  StreamHandle open_session(const speech::SessionKind& kind) {
    auto request = speech::upgrade_request(kind, "ws://127.0.0.1:" + std::to_string(peer.port()) + "/speech");
    auto handle = speech::open_speech_session(app, kind, *request, json{{"cmd", "start"}});
    EXPECT_TRUE(static_cast<bool>(handle));
    return handle ? *handle : 0;
  }
};

struct KindCase {
  StreamKindId kind;
  std::string last_event;
  bool sends_before_end;  // an event-stream kind: its one event comes first
  StreamHandle (*start)(Rig& rig);
};

const KindCase kCases[] = {
    {StreamKindId::NeuralEvents, std::string(frames::neural::kDisconnected), true,
     [](Rig& rig) {
       std::string handle = start_subscription(rig.app, "main", "t1", std::nullopt, rig.open_events());
       return *rig.streams->of(StreamKindId::NeuralEvents)->handle_of(handle);
     }},
    {StreamKindId::InterviewTurn, std::string(frames::turn::kDisconnected), true,
     [](Rig& rig) { return start_turn_reader(rig.app, rig.open_events()); }},
    {StreamKindId::SpeechRecognition, std::string(frames::asr::kDisconnected), false,
     [](Rig& rig) { return rig.open_session(kAsrStream); }},
    {StreamKindId::RealtimeSpeech, std::string(frames::moss::kDisconnected), false,
     [](Rig& rig) { return rig.open_session(kMossSession); }},
};

const char* const kKindNames[] = {"Neural", "Turn", "Asr", "Moss"};

void PrintTo(const KindCase& kind, std::ostream* out) { *out << kKindNames[static_cast<std::size_t>(kind.kind)]; }

void PrintTo(End end, std::ostream* out) { *out << (end == End::ByItself ? "ends by itself" : "is removed"); }

class StreamEnd : public ::testing::TestWithParam<std::tuple<KindCase, End>> {};

TEST_P(StreamEnd, OneLastEventAfterTheEntryIsGone) {
  const auto& [kind, end] = GetParam();
  Rig rig(end);
  auto registry = rig.streams->of(kind.kind);
  rig.page.watch(registry, kind.last_event);
  const std::string app_event(stream_kind(kind.kind).app_event);

  StreamHandle handle = kind.start(rig);
  EXPECT_EQ(handle, 1u);
  if (end == End::Removed) {
    if (kind.sends_before_end) {
      ASSERT_TRUE(rig.page.wait_for_count(1));
    }
    EXPECT_TRUE(registry->remove(handle));
    EXPECT_FALSE(registry->remove(handle));
  }
  ASSERT_TRUE(rig.runtime.wait_idle(std::chrono::steady_clock::now() + 20s));

  const bool drains = stream_kind(kind.kind).on_removal == OnRemoval::CloseInput;
  const bool last_expected = end == End::ByItself || drains;
  std::vector<std::size_t> left = rig.page.left_at_last();
  EXPECT_EQ(left, last_expected ? std::vector<std::size_t>{0} : std::vector<std::size_t>{})
      << "one last event, sent once the registry holds the stream no more";
  EXPECT_EQ(registry->count(), 0u);
  auto events = rig.page.events();
  ASSERT_FALSE(events.empty() && last_expected);
  for (const auto& e : events) {
    EXPECT_EQ(e.event, app_event);
    EXPECT_EQ(e.payload["handleId"],
              registry->handle_text(handle).starts_with("sse-") ? json(registry->handle_text(handle)) : json(handle));
  }
  if (last_expected) {
    EXPECT_EQ(events.back().payload["event"], kind.last_event) << "nothing after the last event";
  }
}

std::string case_name(const ::testing::TestParamInfo<std::tuple<KindCase, End>>& info) {
  const auto& [kind, end] = info.param;
  return std::string(kKindNames[static_cast<std::size_t>(kind.kind)]) +
         (end == End::ByItself ? "EndsByItself" : "IsRemoved");
}

INSTANTIATE_TEST_SUITE_P(EveryKind, StreamEnd,
                         ::testing::Combine(::testing::ValuesIn(kCases),
                                            ::testing::Values(End::ByItself, End::Removed)),
                         case_name);

}  // namespace
}  // namespace orvik::test
