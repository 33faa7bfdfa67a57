#include "app/delivery_window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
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

// A page takes its frames between refreshes, and each answer carries what
// came while it ran the answer before, whose frames still hold their room:
// half the window. What a fast neural stream (frames of some hundred bytes)
// brings between two answers waits in the window whole, and the bytes still
// bound what waits.
struct BusyPage {
  const char* name;
  std::size_t frames_a_second;
  std::size_t ms_between_answers;
};

class DeliveryWindowForABusyPage : public ::testing::TestWithParam<BusyPage> {};

TEST_P(DeliveryWindowForABusyPage, HoldsWhatAFastNeuralStreamBringsBetweenTwoAnswers) {
  constexpr std::size_t kNeuralBytes = 400;
  const BusyPage& page = GetParam();
  const std::size_t between = page.frames_a_second * page.ms_between_answers / 1000;
  ASSERT_GE(DeliveryWindow::kFrames / 2, between) << page.name;
  DeliveryWindow window;
  for (std::size_t i = 0; i < 2 * between; ++i) ASSERT_TRUE(window.hand_over(kNeuralBytes, [] {}));
  EXPECT_EQ(window.in_flight(), 2 * between);
  EXPECT_LE(DeliveryWindow::kFrames * kNeuralBytes, DeliveryWindow::kBytes);
}

INSTANTIATE_TEST_SUITE_P(Pages, DeliveryWindowForABusyPage,
                         ::testing::Values(BusyPage{"DrawingItsRefreshesATenthOfASecondApart", 5000, 100},
                                           BusyPage{"AtStartUpItsAnswers50msApart", 80000, 50},
                                           BusyPage{"DrawingItsStageInSoftwareItsAnswers250msApart", 50000, 250}),
                         [](const ::testing::TestParamInfo<BusyPage>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvik::test
