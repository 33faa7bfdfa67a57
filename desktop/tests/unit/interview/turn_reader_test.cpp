// The turn reader in-process over a real stream from the loopback backend,
// against a page that takes no frames (the commands around it are tested
// through orvik-cmd, whose port takes every frame at once).
#include <gtest/gtest.h>

#include <thread>

#include "app/app.h"
#include "commands/interview/turn_events.h"
#include "net/http/http_client.h"
#include "streams/streams.h"
#include "support/blank_states.h"
#include "support/event_sink.h"
#include "support/fake_backend.h"

namespace orvik::test {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

constexpr std::size_t kEvents = 3 * DeliveryWindow::kFrames;

class TurnReader : public ::testing::Test {
 protected:
  TurnReader() : app_(AppContext{}, sink_, runtime_, blank_states()) {
    std::string stream;
    for (std::size_t i = 1; i <= kEvents; ++i)
      stream += "id: " + std::to_string(i) + "\nevent: turn.reply.delta\ndata: {\"i\":" + std::to_string(i) + "}\n\n";
    backend_.on("/turn", Answer::sse_head().then_send(stream + "event: turn.done\ndata: {}\n\n"));
  }
  ~TurnReader() override {
    sink_.hold_frames(false);
    backend_.release();
    runtime_.wait_idle(std::chrono::steady_clock::now() + 20s);
  }

  std::uint64_t start() {
    auto client = std::move(http::Client::build(600)).value();
    auto opened = client.open({"GET", backend_.base_url() + "/turn", {}, std::nullopt});
    return start_turn_reader(app_, std::get<std::unique_ptr<http::Exchange>>(std::move(opened)));
  }

  FakeBackend backend_;
  EventSink sink_;
  Runtime runtime_;
  App app_;
  std::shared_ptr<StreamRegistry> registry_ = app_.states().get_shared<Streams>()->of(StreamKindId::InterviewTurn);
};

// The reader hands over at most the window's frames and then waits, however
// fast the stream; once the page takes them the rest follows, in order.
TEST_F(TurnReader, DeliveriesAPageHasNotTakenAreBounded) {
  sink_.hold_frames(true);
  std::uint64_t handle = start();
  ASSERT_TRUE(sink_.wait_for_count(DeliveryWindow::kFrames));
  std::this_thread::sleep_for(300ms);  // room for a reader that would not wait
  EXPECT_EQ(sink_.count(), DeliveryWindow::kFrames);

  sink_.hold_frames(false);
  ASSERT_TRUE(runtime_.wait_idle(std::chrono::steady_clock::now() + 20s));
  auto events = sink_.events();
  ASSERT_EQ(events.size(), kEvents + 2);
  for (std::size_t i = 0; i < kEvents; ++i) {
    EXPECT_EQ(events[i].event, "iv-turn-frame");
    EXPECT_EQ(events[i].payload["seq"], std::to_string(i + 1));
    EXPECT_EQ(events[i].payload["frames"], i + 1);
  }
  EXPECT_EQ(events[kEvents].payload["event"], "turn.done");
  EXPECT_EQ(
      events.back().payload,
      (json{{"data", {{"frames", kEvents + 1}}}, {"event", "disconnected"}, {"handleId", handle}, {"seq", nullptr}}));
  EXPECT_FALSE(registry_->remove(handle));  // the ended reader removed its entry
}

// An abort while the reader waits for room ends it at once: nothing more
// goes out, not even the closing frame, though the page never takes a frame.
TEST_F(TurnReader, AnAbortWakesAReaderWaitingForRoom) {
  sink_.hold_frames(true);
  std::uint64_t handle = start();
  ASSERT_TRUE(sink_.wait_for_count(DeliveryWindow::kFrames));
  EXPECT_TRUE(registry_->remove(handle));
  EXPECT_TRUE(runtime_.wait_idle(std::chrono::steady_clock::now() + 20s));
  EXPECT_EQ(sink_.count(), DeliveryWindow::kFrames);
}

}  // namespace
}  // namespace orvik::test
