#include "app/delivery_window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace orvik::test {
namespace {

using namespace std::chrono_literals;

// An abort that lands while a frame is being handed over: close() answers only
// once that frame is out, so a reply to the abort is never followed by a frame.
TEST(DeliveryWindow, CloseWaitsForAHandOverUnderWay) {
  DeliveryWindow window;
  std::atomic<int> step{0};
  int handed_at = 0;
  int closed_at = 0;
  std::promise<void> in_hand;
  std::thread reader([&] {
    EXPECT_TRUE(window.hand_over(1, [&] {
      in_hand.set_value();
      std::this_thread::sleep_for(100ms);  // the closer is waiting meanwhile
      handed_at = ++step;
    }));
  });
  in_hand.get_future().wait();
  std::thread closer([&] {
    window.close();
    closed_at = ++step;
  });
  closer.join();
  reader.join();
  EXPECT_LT(handed_at, closed_at);

  bool ran = false;
  EXPECT_FALSE(window.hand_over(1, [&] { ran = true; }));
  EXPECT_FALSE(ran);
}

// A reader waiting for room when the window closes gives up without handing
// anything over, and close() does not wait for a page that takes nothing.
TEST(DeliveryWindow, CloseWakesAReaderWaitingForRoom) {
  DeliveryWindow window;
  for (std::size_t i = 0; i < DeliveryWindow::kFrames; ++i) ASSERT_TRUE(window.hand_over(1, [] {}));
  bool ran = false;
  auto waiting = std::async(std::launch::async, [&] { return window.hand_over(1, [&] { ran = true; }); });
  EXPECT_EQ(waiting.wait_for(100ms), std::future_status::timeout);
  window.close();
  EXPECT_FALSE(waiting.get());
  EXPECT_FALSE(ran);
  EXPECT_EQ(window.in_flight(), DeliveryWindow::kFrames);
}

// A page busy drawing takes its frames only between refreshes a tenth of a
// second apart: a refresh's worth of a fast neural stream (a thousand frames
// of some hundred bytes) waits in the window for it, and the bytes still
// bound what waits.
TEST(DeliveryWindow, HoldsARefreshWorthOfNeuralFramesForABusyPage) {
  constexpr std::size_t kNeuralFrames = 1000;
  constexpr std::size_t kNeuralBytes = 400;
  ASSERT_GE(DeliveryWindow::kFrames, kNeuralFrames);
  DeliveryWindow window;
  for (std::size_t i = 0; i < kNeuralFrames; ++i) ASSERT_TRUE(window.hand_over(kNeuralBytes, [] {}));
  EXPECT_EQ(window.in_flight(), kNeuralFrames);
  EXPECT_LE(DeliveryWindow::kFrames * kNeuralBytes, DeliveryWindow::kBytes);
}

}  // namespace
}  // namespace orvik::test
