// Subscriptions and their readers, in-process, over real streams from the
// loopback backend (the commands around them are tested through orvik-cmd).
#include <gtest/gtest.h>

#include <thread>

#include "app/app.h"
#include "commands/neural/neural_events.h"
#include "commands/neural/neural_streams.h"
#include "commands/neural/subscription_start.h"
#include "net/http/http_client.h"
#include "streams/streams.h"
#include "support/blank_states.h"
#include "support/event_sink.h"
#include "support/fake_backend.h"

namespace orvik::test {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Runs subscriptions without the command layer: a test opens a stream on the loopback backend,
// hands it to start_subscription and reads the frames from the sink. The members are built in the
// order they are declared, and app_ refers to sink_ and runtime_, so it must stay below them, with
// registry_ below app_.
class NeuralReader : public ::testing::Test {
 protected:
  NeuralReader() : app_(AppContext{}, sink_, runtime_, blank_states()) {}
  // The order matters: first the subscriptions are removed so their readers stop, then stalled
  // answers are let go, then the runtime gets up to 20 seconds to finish. Readers still running
  // after that would use members that are being destroyed.
  ~NeuralReader() override {
    registry_->remove_all();
    backend_.release();
    runtime_.wait_idle(std::chrono::steady_clock::now() + 20s);
  }

  // Returns the open exchange, which the caller then owns. If the open failed, the expectation
  // records it and std::get throws, so the test does not go on without a stream.
  std::unique_ptr<http::Exchange> open_stream(const std::string& path) {
    auto client = std::move(http::Client::build(600)).value();
    auto opened = client.open({"GET", backend_.base_url() + path, {}, std::nullopt});
    EXPECT_TRUE(std::holds_alternative<std::unique_ptr<http::Exchange>>(opened));
    return std::get<std::unique_ptr<http::Exchange>>(std::move(opened));
  }

  // Opens the stream itself and passes it on, so the checks made by the connect command play no
  // part here. Returns the new handle.
  std::string start(const std::string& path, const std::string& window = "main", const std::string& tenant = "t1",
                    std::optional<std::string> last_event_id = std::nullopt) {
    return start_subscription(app_, window, tenant, last_event_id, open_stream(path));
  }

  // Works on a list it is given, so that it serves both a finished list and the one the sink
  // passes to a waiting predicate.
  static std::vector<json> frames_in(const std::vector<EventSink::Emitted>& events, const std::string& handle) {
    std::vector<json> out;
    for (const auto& e : events)
      if (e.event == "neural-frame" && e.payload["handleId"] == handle) out.push_back(e.payload);
    return out;
  }

  std::vector<json> frames_of(const std::string& handle) const { return frames_in(sink_.events(), handle); }

  // Waits for at least this many frames, so one that arrives early does no harm. A closing frame
  // counts as well.
  bool wait_frames(const std::string& handle, std::size_t count) {
    return sink_.wait_for([&](const auto& events) { return frames_in(events, handle).size() >= count; });
  }

  // Once the runtime is idle the readers have ended, so closing frames are in the sink and entries
  // are gone from the registry. A stream that stalls and is not stopped would run into the 20
  // seconds.
  void wait_streams_done() { ASSERT_TRUE(runtime_.wait_idle(std::chrono::steady_clock::now() + 20s)); }

  FakeBackend backend_;
  EventSink sink_;
  Runtime runtime_;
  App app_;
  // The registry that start_subscription enters its streams in, taken from the app's own state and
  // not a second one.
  std::shared_ptr<StreamRegistry> registry_ = app_.states().get_shared<Streams>()->of(StreamKindId::NeuralEvents);
};

TEST_F(NeuralReader, EventsBecomeFramesAndTheEndOneDisconnectedFrame) {
  // Eight blocks, of which five become frames. The 300000 character event and the one with the
  // byte \xFF are dropped, 129 nested brackets are too deep to be read as JSON and stay raw, and
  // the last block has no blank line after it, so it is not an event.
  std::string stream =
      "id: 41\nevent: task\ndata: {\"b\":1,\"a\":[true]}\n\n"
      "data: not json\n\n"
      "event: ping\n\n"
      "data: " +
      std::string(300000, 'x') +
      "\n\n"
      "data: \xFF\n\n"
      "id: 42\ndata: 7\n\n"
      "data: " +
      std::string(129, '[') + std::string(129, ']') +
      "\n\n"
      "data: partial";
  // Sent in pieces of 4096 bytes, so the long event is spread over many of them and has to be put
  // together again.
  backend_.on("/s", Answer::sse_head().then_drip(stream, 4096, 0ms));
  std::string handle = start("/s", "main", "t1", "");
  wait_streams_done();
  auto frame = [&](json cursor, json data, int dropped, std::string event, int frames, json seq) {
    return json{{"cursor", cursor}, {"data", data},       {"dropped", dropped}, {"event", event},
                {"frames", frames}, {"handleId", handle}, {"seq", seq}};
  };
  // The cursor keeps the last id seen, while seq is null for an event without an id of its own.
  // Dropped events raise dropped but not frames: after three frames and two drops the next is
  // frame 4 with dropped 2. The closing frame repeats the count of 5.
  const std::vector<json> expected = {
      frame("41", json{{"a", {true}}, {"b", 1}}, 0, "task", 1, "41"),
      frame("41", json{{"raw", "not json"}}, 0, "", 2, nullptr),
      frame("41", json{{"raw", ""}}, 0, "ping", 3, nullptr),
      frame("42", 7, 2, "", 4, "42"),
      frame("42", json{{"raw", std::string(129, '[') + std::string(129, ']')}}, 2, "", 5, nullptr),
      frame("42", json{{"cursor", "42"}, {"dropped", 2}}, 2, "disconnected", 5, nullptr),
  };
  EXPECT_EQ(frames_of(handle), expected);
  EXPECT_EQ(registry_->count(), 0u);
  EXPECT_EQ(take_frames(*registry_, handle, "main")["frames"], json::array()) << "gone with its entry";
}

TEST_F(NeuralReader, CursorStartsAtTheResumePointOrNull) {
  // The event has no id, so the cursor in both frames is still the one the subscription began
  // with.
  backend_.on("/s", Answer::sse_head().then_send("data: 1\n\n"));
  struct Case {
    std::optional<std::string> last_event_id;
    json cursor;
  };
  // An empty resume point stays an empty text; only an absent one becomes null.
  const std::vector<Case> cases = {{"17", "17"}, {"", ""}, {std::nullopt, nullptr}};
  std::vector<std::string> handles;
  for (std::size_t i = 0; i < cases.size(); ++i)
    handles.push_back(start("/s", "main", "t" + std::to_string(i), cases[i].last_event_id));
  wait_streams_done();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    auto frames = frames_of(handles[i]);
    ASSERT_EQ(frames.size(), 2u) << handles[i];
    EXPECT_EQ(frames[0]["cursor"], cases[i].cursor) << handles[i];
    EXPECT_EQ(frames[1]["data"]["cursor"], cases[i].cursor) << "closing frame of " << handles[i];
  }
}

TEST_F(NeuralReader, ReplayHoldsTheNewest256AndReportsTheOverflowOnce) {
  std::string stream;
  for (int i = 1; i <= 300; ++i) stream += sse_event(std::to_string(i), std::to_string(i));
  backend_.on("/s", Answer::sse_head().then_send(stream).then_stall());
  std::string handle = start("/s");
  // All 300 must have come before the take, so that 44 have been pushed out and the oldest one
  // left is 45.
  ASSERT_TRUE(wait_frames(handle, 300));
  // The wrong window is told nothing, not even that frames were lost, and the buffer stays full
  // for the owner.
  EXPECT_EQ(take_frames(*registry_, handle, "other"),
            (json{{"frames", json::array()}, {"handleId", handle}, {"overflowed", false}}));
  json replay = take_frames(*registry_, handle, "main");
  ASSERT_EQ(replay["frames"].size(), 256u);
  EXPECT_EQ(replay["frames"].front()["seq"], "45");
  EXPECT_EQ(replay["frames"].back()["seq"], "300");
  EXPECT_EQ(replay["overflowed"], true);
  EXPECT_EQ(replay["handleId"], handle);
  // The mark was cleared with the take; nothing arrived in between.
  EXPECT_EQ(take_frames(*registry_, handle, "main"),
            (json{{"frames", json::array()}, {"handleId", handle}, {"overflowed", false}}));
}

TEST_F(NeuralReader, TooMuchUnparsedInputEndsWithOneOverrunFrame) {
  // The field name and its space come on top of kNeuralReadLimit characters, so the unfinished
  // event is six bytes over the limit before its blank line arrives.
  backend_.on("/s", Answer::sse_head()
                        .then_send(sse_event("before", "5"))
                        .then_drip("data: " + std::string(kNeuralReadLimit, 'y'), 65536, 0ms)
                        .then_send("\n\n" + sse_event("after"))
                        .then_stall());
  std::string handle = start("/s");
  // The answer ends in a stall, so this returns only because the reader gives up the stream by
  // itself.
  wait_streams_done();
  auto frames = frames_of(handle);
  // One event and one overrun frame, which stands in place of the disconnected frame; the event
  // sent after the long one does not appear.
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0]["data"], (json{{"raw", "before"}}));
  EXPECT_EQ(frames[1]["event"], "overrun");
  EXPECT_EQ(frames[1]["data"], (json{{"cursor", "5"}, {"dropped", 0}, {"reason", "SSE 缓冲超上限，宿主主动断开"}}));
  EXPECT_EQ(frames[1]["frames"], 1);
  EXPECT_EQ(registry_->count(), 0u);
}

TEST_F(NeuralReader, StreamsThatEndAtOnceLeaveNoEntry) {
  backend_.on("/s", Answer::sse_head());
  std::vector<std::string> handles;
  // Twenty different tenants, so no start replaces another and each stream reaches its own end.
  for (int i = 0; i < 20; ++i) handles.push_back(start("/s", "main", "t" + std::to_string(i)));
  wait_streams_done();
  EXPECT_EQ(registry_->count(), 0u);
  for (const auto& handle : handles) {
    auto frames = frames_of(handle);
    ASSERT_EQ(frames.size(), 1u) << handle;
    EXPECT_EQ(frames[0]["event"], "disconnected");
  }
}

TEST_F(NeuralReader, HandlesCountUpAndStopsFromOutsideSendNoClosingFrame) {
  backend_.on("/s", Answer::sse_head().then_send(sse_event("1")).then_stall());
  std::string first = start("/s", "main", "t1");
  std::string other_window = start("/s", "second", "t1");
  std::string other_tenant = start("/s", "main", "t2");
  EXPECT_EQ(first, "sse-1");
  EXPECT_EQ(other_window, "sse-2");
  EXPECT_EQ(other_tenant, "sse-3");
  // The first stream's frame is awaited before that stream is replaced, as a frame still on its
  // way could be lost with it.
  ASSERT_TRUE(wait_frames(first, 1));

  // A newer subscription of the same window and tenant replaces the first.
  std::string second = start("/s", "main", "t1");
  EXPECT_EQ(second, "sse-4");
  ASSERT_TRUE(backend_.wait_hangups(1));
  // Left are other_window, other_tenant and second; the replaced one is gone from the registry.
  EXPECT_EQ(registry_->count(), 3u);

  // The handle alone is not enough: the window must match the one that subscribed.
  EXPECT_FALSE(disconnect(*registry_, other_window, "main"));
  EXPECT_TRUE(disconnect(*registry_, other_window, "second"));
  EXPECT_FALSE(disconnect(*registry_, other_window, "second"));
  ASSERT_TRUE(backend_.wait_hangups(2));
  EXPECT_EQ(registry_->count(), 2u);

  registry_->remove_all();
  EXPECT_EQ(registry_->count(), 0u);
  wait_streams_done();
  // One hangup from the replacement, one from the disconnect and two from remove_all make four.
  EXPECT_TRUE(backend_.wait_hangups(4));
  for (const auto& handle : {first, other_window, other_tenant, second}) {
    // A disconnected frame belongs to a stream that ended by itself; none of these did.
    for (const auto& frame : frames_of(handle)) EXPECT_NE(frame["event"], "disconnected") << handle;
  }
}

// A page that takes no frames: the reader hands over at most the window's
// frames and then waits, however fast the stream; once the page takes them
// the rest follows, every frame in order.
TEST_F(NeuralReader, DeliveriesAPageHasNotTakenAreBounded) {
  // Three times the window, so the reader has to stop and go on more than once before the stream
  // is through.
  constexpr std::size_t kEvents = 3 * DeliveryWindow::kFrames;
  std::string stream;
  for (std::size_t i = 1; i <= kEvents; ++i)
    stream += sse_event("{\"i\":" + std::to_string(i) + "}", std::to_string(i));
  backend_.on("/fast", Answer::sse_head().then_send(stream));
  // Has to be set before the start, or frames could be taken before the hold begins.
  sink_.hold_frames(true);
  std::string handle = start("/fast");
  // three windows of frames take a sanitised build a while
  ASSERT_TRUE(sink_.wait_for_count(DeliveryWindow::kFrames, 60s));
  std::this_thread::sleep_for(300ms);  // room for a reader that would not wait
  // The wait above shows that the window fills; the same count after the pause shows that nothing
  // went beyond it.
  EXPECT_EQ(sink_.count(), DeliveryWindow::kFrames);

  sink_.hold_frames(false);
  // counted, not read, while they come: the stream's frames are all the sink holds
  ASSERT_TRUE(sink_.wait_for_count(kEvents + 1, 60s));
  auto frames = frames_of(handle);
  ASSERT_EQ(frames.size(), kEvents + 1);
  // Consecutive numbers from 1 show that waiting neither lost, repeated nor reordered a frame. The
  // one frame more than kEvents is the closing one.
  for (std::size_t i = 0; i < kEvents; ++i) EXPECT_EQ(frames[i]["seq"], std::to_string(i + 1));
  EXPECT_EQ(frames.back()["event"], "disconnected");
}

}  // namespace
}  // namespace orvik::test
