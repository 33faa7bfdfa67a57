// The outgoing queue of a websocket connection: it closes with its last
// sender, hands over what it holds first, and refuses once its receiver goes.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

#include "net/ws/outbox.h"

namespace orvik::test {
namespace {

using ws::Message;
using ws::MessageKind;
using Take = ws::OutboxReceiver::Take;

TEST(Outbox, ClosesWithItsLastSenderAfterHandingOverWhatItHolds) {
  auto [sender, receiver] = ws::make_outbox();
  int wakes = 0;
  receiver.set_wake([&] { ++wakes; });
  Message out{MessageKind::Text, {}};
  EXPECT_EQ(receiver.take(out), Take::Empty);

  std::optional<ws::OutboxSender> copy = sender;
  EXPECT_TRUE(copy->send({MessageKind::Text, "first"}));
  EXPECT_EQ(wakes, 1) << "a waiting receiver is woken";
  EXPECT_TRUE(sender.send({MessageKind::Binary, "second"}));
  EXPECT_EQ(wakes, 1) << "once until it looks again";
  { auto gone = std::move(sender); }
  EXPECT_FALSE(receiver.senders_gone()) << "a copy still lives";
  copy.reset();
  EXPECT_TRUE(receiver.senders_gone());
  EXPECT_EQ(wakes, 2) << "the last sender's going wakes it";

  ASSERT_EQ(receiver.take(out), Take::Message);
  EXPECT_EQ(out.bytes, "first");
  ASSERT_EQ(receiver.take(out), Take::Message);
  EXPECT_EQ(out.kind, MessageKind::Binary);
  EXPECT_EQ(receiver.take(out), Take::Closed);
}

TEST(Outbox, RefusesOnceTheReceiverIsGoneAndNeverWakesIt) {
  auto [sender, receiver] = ws::make_outbox();
  std::atomic<int> wakes = 0;
  receiver.set_wake([&] { ++wakes; });
  EXPECT_TRUE(sender.send({MessageKind::Text, "queued"}));
  receiver.close();
  EXPECT_FALSE(sender.send({MessageKind::Text, "late"}));
  // Senders on other threads after the receiver went: refused, no wake-up.
  std::thread other([s = sender] { EXPECT_FALSE(s.send({MessageKind::Binary, "x"})); });
  other.join();
  EXPECT_EQ(wakes.load(), 0);
}

}  // namespace
}  // namespace orvik::test
