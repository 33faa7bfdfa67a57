// The page's events: held for its request, carried by a call's reply when
// none waits, the room of their frames freed once the page has run them, and
// a flood handed over an answer's worth at a time, a reply waiting behind it.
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

  // `count` batches of frames of `bytes` each (as the queue cuts them), numbered from `first`.
  void offer_batches(int first, int count, std::size_t bytes) {
    for (int i = first; i < first + count; ++i) {
      ASSERT_TRUE(window_->hand_over(bytes, [] {}));
      std::string item = json{{"event", "f"}, {"payload", {{"n", i}, {"pad", std::string(bytes, 'x')}}}}.dump();
      FramesTaken taken;
      taken.add(window_, bytes);
      channel_.offer(item, std::move(taken));
    }
  }

  // The numbers of the frames answered so far, in order.
  json numbers() const {
    json out = json::array();
    for (const json& batch : answers_)
      for (const json& item : batch) out.push_back(item["payload"]["n"]);
    return out;
  }

  EventChannel::Answer answer() {
    return [this](const std::string& batch) { answers_.push_back(json::parse(batch)); };
  }

  // A call's reply: whether it has gone, and the events it carried.
  struct Sent {
    bool gone = false;
    std::optional<std::string> events;
  };
  std::shared_ptr<Sent> reply(EventChannel::Page caller) {
    auto sent = std::make_shared<Sent>();
    channel_.reply(caller, [sent](const std::optional<std::string>& events) {
      EXPECT_FALSE(sent->gone) << "a reply sent twice";
      *sent = {true, events};
    });
    return sent;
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
  auto none = reply(channel_.page());
  EXPECT_TRUE(none->gone);
  EXPECT_EQ(none->events, std::nullopt);
  offer_frames(1, 2);
  auto carrying = reply(channel_.page());
  ASSERT_TRUE(carrying->gone && carrying->events);
  EXPECT_EQ(payloads(json::parse(*carrying->events)), json::parse("[1,2]"));
  EXPECT_EQ(reply(channel_.page())->events, std::nullopt);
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
  auto late = reply(replaced);
  EXPECT_TRUE(late->gone);
  EXPECT_EQ(late->events, std::nullopt);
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

// A flood waiting for the page reaches it an answer's worth at a time, each
// answer the next request's; meanwhile the waiting frames keep their room,
// so their readers wait. A call's reply waits behind the flood, going with
// the answer's worth left before it, and the events posted after it come
// after it.
TEST_F(EventChannelTest, AFloodGoesAnAnswersWorthAtATimeAndAReplyWaitsBehindIt) {
  constexpr std::size_t kFrame = EventChannel::kAnswerBytes / 16;
  constexpr int kFrames = 60;  // some four answers' worth
  offer_batches(0, kFrames, kFrame);
  channel_.request(answer());
  ASSERT_EQ(answers_.size(), 1u);
  const std::size_t first = answers_[0].size();
  EXPECT_GT(first, 1u);
  EXPECT_LE(answers_[0].dump().size(), EventChannel::kAnswerBytes + 2 * first) << "an answer's worth";
  EXPECT_EQ(window_->in_flight(), static_cast<std::size_t>(kFrames)) << "handed over, not yet run";

  auto held = reply(channel_.page());
  EXPECT_FALSE(held->gone) << "more than an answer's worth waits before the reply";
  offer_batches(kFrames, 2, kFrame);  // posted after the reply
  channel_.request(answer());         // the page ran them and asks again
  ASSERT_EQ(answers_.size(), 2u);
  EXPECT_EQ(answers_[1].size(), first);
  EXPECT_EQ(window_->in_flight(), kFrames + 2 - first) << "what the page ran frees its room; what waits keeps it";
  EXPECT_FALSE(held->gone);

  channel_.request(answer());
  ASSERT_EQ(answers_.size(), 3u);
  ASSERT_TRUE(held->gone) << "what was left before the reply fitted in the answer or the reply";
  if (held->events) answers_.push_back(json::parse(*held->events));
  json expected = json::array();
  for (int i = 0; i < kFrames; ++i) expected.push_back(i);
  EXPECT_EQ(numbers(), expected) << "every frame before the reply once, in order, and none after it";

  channel_.request(answer());
  ASSERT_EQ(answers_.back().size(), 2u) << "what came after the reply follows it";
  EXPECT_EQ(answers_.back()[0]["payload"]["n"], kFrames);
  channel_.request(answer());
  EXPECT_EQ(window_->in_flight(), 0u);
  const std::size_t answered = answers_.size();
  offer_batches(kFrames + 2, 1, kFrame);
  ASSERT_EQ(answers_.size(), answered + 1) << "a page that keeps up is answered at once";
}

// A reply held behind a flood for a document since replaced goes with
// nothing, and what waits goes to the new document; closing sends the rest.
TEST_F(EventChannelTest, AHeldReplyTakesNothingFromANewDocumentOrAClosedChannel) {
  constexpr std::size_t kFrame = EventChannel::kAnswerBytes / 4;
  offer_batches(0, 8, kFrame);
  auto old_call = reply(channel_.page());
  EXPECT_FALSE(old_call->gone);
  channel_.page_changed();
  ASSERT_TRUE(old_call->gone);
  EXPECT_EQ(old_call->events, std::nullopt);

  auto new_call = reply(channel_.page());
  EXPECT_FALSE(new_call->gone);
  channel_.close();
  ASSERT_TRUE(new_call->gone);
  EXPECT_EQ(new_call->events, std::nullopt);
  EXPECT_EQ(window_->in_flight(), 0u);
}

// An event larger than an answer's worth goes alone in its answer.
TEST_F(EventChannelTest, ALargeEventGoesAloneInItsAnswer) {
  offer_batches(0, 1, 3 * EventChannel::kAnswerBytes);
  offer_batches(1, 1, 10);
  channel_.request(answer());
  ASSERT_EQ(answers_.size(), 1u);
  EXPECT_EQ(numbers(), json::parse("[0]"));
  channel_.request(answer());
  EXPECT_EQ(numbers(), json::parse("[0,1]"));
}

}  // namespace
}  // namespace orvik::shell
