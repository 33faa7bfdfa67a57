// Stream threads wait for the next stream after theirs: every stream still
// runs at once on a thread of its own (none waits behind another, however
// many threads are waiting), each sees only its own abort, and a runtime
// with threads waiting ends without waiting out their wait.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>

#include "runtime/runtime.h"

namespace orvik::test {
namespace {

using namespace std::chrono_literals;

constexpr auto kBound = 10s;  // for a slow machine; a stream that queues never gets there

// Streams that each wait until `expected` of them run at the same time.
class Meeting {
 public:
  explicit Meeting(std::size_t expected) : expected_(expected) {}

  bool arrive() {
    std::unique_lock lock(mutex_);
    ++arrived_;
    all_here_.notify_all();
    return all_here_.wait_for(lock, kBound, [&] { return arrived_ >= expected_; });
  }

 private:
  const std::size_t expected_;
  std::mutex mutex_;
  std::condition_variable all_here_;
  std::size_t arrived_ = 0;
};

bool wait_no_streams(Runtime& runtime) { return runtime.wait_idle(std::chrono::steady_clock::now() + kBound); }

// `count` streams that must all run at once; how many of them met.
std::size_t meet(Runtime& runtime, std::size_t count) {
  auto meeting = std::make_shared<Meeting>(count);
  auto met = std::make_shared<std::atomic<std::size_t>>(0);
  for (std::size_t i = 0; i < count; ++i)
    runtime.spawn_stream([meeting, met](const AbortHandle&) {
      if (meeting->arrive()) ++*met;
    });
  EXPECT_TRUE(wait_no_streams(runtime));
  return met->load();
}

struct MeetingCase {
  const char* name;
  std::size_t before;  // streams that ran and ended first, leaving their threads waiting
  std::size_t then;    // streams started together after them
};

const MeetingCase kMeetings[] = {
    {"no thread waiting", 0, 3},
    {"fewer threads waiting than streams", 1, 3},
    {"as many threads waiting as streams", 3, 3},
    {"more threads waiting than ever kept", 20, 20},
};

TEST(StreamThreads, EveryStreamRunsAtOnceWhateverThreadsWait) {
  for (const MeetingCase& c : kMeetings) {
    SCOPED_TRACE(c.name);
    Runtime runtime;
    if (c.before > 0) {
      ASSERT_EQ(meet(runtime, c.before), c.before);
    }
    EXPECT_EQ(meet(runtime, c.then), c.then);
    EXPECT_EQ(runtime.running_streams(), 0u);
  }
}

TEST(StreamThreads, AStreamOnAThreadThatRanAnotherSeesOnlyItsOwnAbort) {
  Runtime runtime;
  AbortHandle first = runtime.spawn_stream([](const AbortHandle&) {});
  ASSERT_TRUE(wait_no_streams(runtime));
  EXPECT_FALSE(first->aborted());

  // Shared with the abort's hook, which may run on as the stream ends.
  struct Wake {
    std::mutex mutex;
    std::condition_variable woken;
    std::promise<void> started;
    std::promise<bool> ended_aborted;
  };
  auto wake = std::make_shared<Wake>();
  auto started_future = wake->started.get_future();
  auto ended_aborted = wake->ended_aborted.get_future();
  AbortHandle second = runtime.spawn_stream([wake](const AbortHandle& abort) {
    abort->on_abort([wake] {
      std::lock_guard lock(wake->mutex);
      wake->woken.notify_all();
    });
    wake->started.set_value();
    std::unique_lock lock(wake->mutex);
    wake->ended_aborted.set_value(wake->woken.wait_for(lock, kBound, [&] { return abort->aborted(); }));
  });
  ASSERT_EQ(started_future.wait_for(kBound), std::future_status::ready);
  EXPECT_FALSE(first->aborted());
  second->abort();
  EXPECT_TRUE(ended_aborted.get());
  EXPECT_TRUE(wait_no_streams(runtime));
}

TEST(StreamThreads, ARuntimeWithThreadsWaitingEndsWithoutWaitingOutTheirWait) {
  auto runtime = std::make_unique<Runtime>();
  ASSERT_EQ(meet(*runtime, 4), 4u);
  // Its threads would wait ten seconds for another stream.
  auto ended = std::async(std::launch::async, [&] { runtime.reset(); });
  EXPECT_EQ(ended.wait_for(5s), std::future_status::ready);
}

}  // namespace
}  // namespace orvik::test
