// The page's events: held for its request, carried by a call's reply when
// none waits, and the room of their frames freed once the page has run them.
#include "shell/event_channel.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace orvik::shell {
namespace {

using nlohmann::json;

class EventChannelTest : public ::testing::Test {
 protected:
  // A batch of `frames` stream frames of one byte each, numbered from `first`.
  void offer_frames(int first, int frames) {
    std::string items;
    FramesTaken taken;
    for (int i = first; i < first + frames; ++i) {
      ASSERT_TRUE(window_->hand_over(1, [] {}));
      if (!items.empty()) items += ',';
      items += json{{"event", "f"}, {"payload", i}}.dump();
      taken.add(window_, 1);
    }
    channel_.offer(items, std::move(taken));
  }

  EventChannel::Answer answer() {
    return [this](const std::string& batch) { answers_.push_back(json::parse(batch)); };
  }

  static json payloads(const json& batch) {
    json out = json::array();
    for (const auto& item : batch) out.push_back(item["payload"]);
    return out;
  }

  std::shared_ptr<DeliveryWindow> window_ = std::make_shared<DeliveryWindow>();
  EventChannel channel_;
  std::vector<json> answers_;
};

TEST_F(EventChannelTest, ARequestTakesWhatWaitsOrIsHeldForTheNextBatch) {
  offer_frames(1, 2);
  offer_frames(3, 1);
  channel_.request(answer());
  ASSERT_EQ(answers_.size(), 1u);
  EXPECT_EQ(payloads(answers_[0]), json::parse("[1,2,3]")) << "waiting batches go as one, in order";
  EXPECT_EQ(window_->in_flight(), 3u) << "handed over, not yet run";

  channel_.request(answer());  // the page has run them; nothing waits now
  EXPECT_EQ(window_->in_flight(), 0u);
  EXPECT_EQ(answers_.size(), 1u) << "the request is held";
  offer_frames(4, 1);
  ASSERT_EQ(answers_.size(), 2u);
  EXPECT_EQ(payloads(answers_[1]), json::parse("[4]"));
  offer_frames(5, 1);
  EXPECT_EQ(answers_.size(), 2u) << "one answer per request";
}

// A call's reply carries what has not been fetched, so it cannot overtake an
// event posted before it; nothing is handed over twice.
TEST_F(EventChannelTest, AReplyCarriesTheWaitingEventsOnce) {
  EXPECT_EQ(channel_.take_waiting(channel_.page()), std::nullopt);
  offer_frames(1, 2);
  std::optional<std::string> carried = channel_.take_waiting(channel_.page());
  ASSERT_TRUE(carried);
  EXPECT_EQ(payloads(json::parse(*carried)), json::parse("[1,2]"));
  EXPECT_EQ(channel_.take_waiting(channel_.page()), std::nullopt);
  EXPECT_EQ(window_->in_flight(), 2u);
  channel_.request(answer());
  EXPECT_TRUE(answers_.empty());
  EXPECT_EQ(window_->in_flight(), 0u);
}

// After a reload the old document's request is never answered, and what
// waits goes to the new document, never to a reply to the old one's calls.
// Once the window is gone every frame's room is free and nothing is held.
TEST_F(EventChannelTest, ANewDocumentGetsWhatWaitsAndAClosedChannelHoldsNothing) {
  channel_.request(answer());
  offer_frames(1, 1);
  ASSERT_EQ(answers_.size(), 1u);
  channel_.request([](const std::string&) { ADD_FAILURE() << "the replaced document's request was answered"; });
  const EventChannel::Page replaced = channel_.page();
  channel_.page_changed();
  EXPECT_EQ(window_->in_flight(), 0u) << "what the replaced document held is gone with it";
  offer_frames(2, 1);
  offer_frames(3, 1);
  channel_.request(answer());
  ASSERT_EQ(answers_.size(), 2u);
  EXPECT_EQ(payloads(answers_[1]), json::parse("[2,3]"));

  // A call of the replaced document answered late: its reply would carry
  // the new document's events off to a document that runs nothing.
  offer_frames(4, 1);
  EXPECT_EQ(channel_.take_waiting(replaced), std::nullopt);
  channel_.request(answer());
  ASSERT_EQ(answers_.size(), 3u);
  EXPECT_EQ(payloads(answers_[2]), json::parse("[4]"));

  offer_frames(5, 2);
  channel_.close();
  EXPECT_EQ(window_->in_flight(), 0u);
  offer_frames(7, 1);
  EXPECT_EQ(window_->in_flight(), 0u);
  channel_.request(answer());
  EXPECT_EQ(answers_.size(), 3u);
}

}  // namespace
}  // namespace orvik::shell
