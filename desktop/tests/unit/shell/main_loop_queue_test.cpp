// The ordered road from worker threads to the GTK main loop, on a real GLib
// main context (also run under ThreadSanitizer).
#include "shell/main_loop_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace orvik::shell {
namespace {

using nlohmann::json;

// A private main context, iterated by the test thread as the GTK loop would.
class MainLoopQueueTest : public ::testing::Test {
 protected:
  MainLoopQueueTest() : context_(g_main_context_new()) {}
  // Each test's queue is a local of the test body, so it is destroyed before the fixture gives up
  // its reference to the context.
  ~MainLoopQueueTest() override { g_main_context_unref(context_); }

  // The condition is tested before each iteration, and an iteration may block until a source is
  // ready. So `done` has to become true through something dispatched on this context, or the wait
  // does not end.
  void run_until(const std::function<bool()>& done) {
    while (!done()) g_main_context_iteration(context_, TRUE);
  }

  GMainContext* context_;
  std::vector<json> log_;  // one entry per delivered batch or per task (a string)
};

TEST_F(MainLoopQueueTest, EventsBetweenTasksGoAsOneBatchInPostingOrder) {
  // A batch arrives as JSON objects joined by commas without the enclosing brackets, so they are
  // added here before parsing.
  MainLoopQueue queue(
      context_, [this](const std::string& items, FramesTaken) { log_.push_back(json::parse("[" + items + "]")); });
  std::thread poster([&] {
    queue.post_event("a", "1");
    queue.post_event("b", "{\"x\":[2]}");
    queue.post_task([this] { log_.push_back("task 1"); });
    queue.post_event("c", "3");
    queue.post_task([this] { log_.push_back("task 2"); });
    queue.post_event("d", "\"4\"");
  });
  // Joining first means all six posts are queued before log_ is read, and that log_ is touched by
  // one thread at a time.
  poster.join();
  EXPECT_TRUE(log_.empty()) << "nothing runs on the posting thread, even with the loop not running";
  run_until([&] { return log_.size() == 5; });
  EXPECT_EQ(log_, json::parse(R"([
    [{"event":"a","payload":1},{"event":"b","payload":{"x":[2]}}],
    "task 1",
    [{"event":"c","payload":3}],
    "task 2",
    [{"event":"d","payload":"4"}]
  ])"));
}

// The expected text comes from nlohmann's own dump with the replace handler, under which the
// invalid bytes \xff\xfe become replacement characters instead of an exception. Non-ASCII names
// such as 事件 stay unescaped, because ensure_ascii is false.
TEST_F(MainLoopQueueTest, AnEventsNameIsWrittenAsTheJsonWriterWritesIt) {
  const std::vector<std::string> names = {"neural-frame", "plugin:app|x",       "a\"b", "a\\b", "tab\there",
                                          "事件",         "bad \xff\xfe utf-8", "",     "\x7f"};
  std::string items;
  MainLoopQueue queue(context_, [&](const std::string& batch, FramesTaken) { items += batch; });
  for (const std::string& name : names) queue.post_event(name, "0");
  // All nine names are posted before the loop runs and arrive as one batch, so the first non-empty
  // delivery is already the complete text.
  run_until([&] { return !items.empty(); });
  std::string expected;
  for (const std::string& name : names) {
    if (!expected.empty()) expected += ',';
    expected += "{\"event\":" + json(name).dump(-1, ' ', false, json::error_handler_t::replace) + ",\"payload\":0}";
  }
  EXPECT_EQ(items, expected);
}

TEST_F(MainLoopQueueTest, TasksRunOnTheLoopThread) {
  MainLoopQueue queue(context_, [](const std::string&, FramesTaken) {});
  std::thread::id ran_on;
  // ran_on is a plain variable written before this atomic flag is set; reading it only after the
  // flag is seen keeps the access ordered even if the task ran on another thread.
  std::atomic<bool> ran{false};
  std::thread poster([&] {
    queue.post_task([&] {
      ran_on = std::this_thread::get_id();
      ran = true;
    });
  });
  poster.join();
  run_until([&] { return ran.load(); });
  EXPECT_EQ(ran_on, std::this_thread::get_id());
}

TEST_F(MainLoopQueueTest, ManyProducersKeepTheirOwnOrderAndBatch) {
  constexpr int kThreads = 4, kEach = 2000;
  std::vector<std::vector<int>> seen(kThreads);
  int batches = 0;
  MainLoopQueue queue(context_, [&](const std::string& items, FramesTaken) {
    ++batches;
    // The event's name is its producer's number, which picks the list that the payload is appended
    // to.
    for (const json& event : json::parse("[" + items + "]"))
      seen[std::stoi(event["event"].get<std::string>())].push_back(event["payload"]);
  });
  std::vector<std::thread> producers;
  for (int t = 0; t < kThreads; ++t)
    producers.emplace_back([&queue, t] {
      for (int i = 0; i < kEach; ++i) queue.post_event(std::to_string(t), std::to_string(i));
    });
  for (auto& p : producers) p.join();
  run_until([&] {
    size_t total = 0;
    for (const auto& s : seen) total += s.size();
    return total == kThreads * kEach;
  });
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(seen[t].size(), static_cast<size_t>(kEach));
    for (int i = 0; i < kEach; ++i) ASSERT_EQ(seen[t][i], i) << "producer " << t;
  }
  EXPECT_EQ(batches, 1) << "everything queued before the loop ran arrives in one batch";
}

// A burst beyond a batch's size reaches the page in batches of at most that
// size, in posting order; an event larger than a batch goes alone.
TEST_F(MainLoopQueueTest, ABurstGoesInBatchesOfAtMostTheBatchSize) {
  constexpr std::size_t kBatchBytes = 1000;
  std::vector<std::string> batches;
  MainLoopQueue queue(
      context_, [&](const std::string& items, FramesTaken) { batches.push_back(items); }, {}, kBatchBytes);
  const std::string large = '"' + std::string(3000, 'x') + '"';
  // A small event such as {"event":"e","payload":10} takes 26 bytes, so 37 of them with their
  // commas make 998 and fit in 1000. Event 50 carries a 3002-byte payload and cannot fit.
  for (int i = 0; i < 100; ++i) queue.post_event("e", i == 50 ? large : std::to_string(i));
  run_until([&] {
    std::size_t events = 0;
    for (const std::string& batch : batches) events += json::parse("[" + batch + "]").size();
    return events == 100;
  });
  // The 50 events before the large one take 1339 bytes with commas and the 49 after it 1322, so
  // each side needs two batches at least; with the large one alone, that is five or more.
  ASSERT_GT(batches.size(), 3u);
  json all = json::array();
  for (const std::string& batch : batches) {
    json events = json::parse("[" + batch + "]");
    EXPECT_TRUE(batch.size() <= kBatchBytes || events.size() == 1) << batch.size() << " bytes in " << events.size();
    for (const json& event : events) all.push_back(event["payload"]);
  }
  for (int i = 0; i < 100; ++i) EXPECT_EQ(all[i], i == 50 ? json(std::string(3000, 'x')) : json(i)) << i;
}

// The first task blocks until a task it posts itself has run, so the queue must keep delivering
// from an iteration nested inside a running task. If it held back the rest until the first task
// returned, this test would never end.
TEST_F(MainLoopQueueTest, ATaskSpinningANestedLoopLeavesTheRestInOrder) {
  std::vector<std::string> order;
  MainLoopQueue queue(context_, [](const std::string&, FramesTaken) {});
  bool inner_done = false;
  queue.post_task([&] {
    order.push_back("dialog opens");
    queue.post_task([&] {
      order.push_back("posted during the dialog");
      inner_done = true;
    });
    while (!inner_done) g_main_context_iteration(context_, TRUE);  // as gtk_dialog_run does
    order.push_back("dialog closes");
  });
  // This is posted before the loop starts, so it stands ahead of the task that the first one posts
  // while running, and must run inside the nested loop too.
  queue.post_task([&] { order.push_back("queued before"); });
  run_until([&] { return order.size() == 4; });
  EXPECT_EQ(order,
            (std::vector<std::string>{"dialog opens", "queued before", "posted during the dialog", "dialog closes"}));
}

}  // namespace
}  // namespace orvik::shell
