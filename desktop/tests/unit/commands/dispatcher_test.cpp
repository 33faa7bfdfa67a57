/*
 * Runs a `Dispatcher` over four small commands to pin down the contract of `invoke`. A call whose
 * name matches no command returns false and its reply callback is left alone; a sync command
 * replies before `invoke` returns, an async one later from another thread. Handler results, error
 * texts and argument refusals arrive through the same callback as a `Reply`. The async command
 * blocks on a shared future, so a test decides when it may finish by setting the promise.
 */
#include "commands/dispatcher.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "app/app.h"
#include "startup/build_context.h"
#include "support/blank_states.h"
#include "tools/headless_desktop.h"

namespace orvik {
namespace {

using nlohmann::json;

std::vector<CommandSpec> test_commands(std::shared_future<void> release) {
  return {
      {"echo_title", CommandKind::Sync, false, [](Invocation& in) -> Reply { return json(in.args.string("title")); }},
      {"fails", CommandKind::Sync, false, [](Invocation&) -> Reply { return fail("RUNTIME: 坏了"); }},
      {"whose_window", CommandKind::Sync, true, [](Invocation& in) -> Reply { return json(in.window); }},
      {"wait_async", CommandKind::Async, false,
       [release](Invocation& in) -> Reply {
         // Waits before it reads the title, so a call without one is also held back until the
         // release and cannot reply early.
         release.wait();
         return json(in.args.string("title"));
       }},
  };
}

// Members are built in the order they are declared, so `desktop` and `runtime` must stay above
// `app`, whose constructor takes them.
struct Fixture {
  Fixture()
      : desktop([](const json&) {}, std::nullopt, std::nullopt),
        app(app_context(), desktop, runtime, test::blank_states()) {}
  HeadlessDesktop desktop;
  Runtime runtime;
  App app;
};

// For sync commands only: the callback writes to the local `got` by reference, so a reply after
// the return would touch a dead variable.
Reply call_sync(Dispatcher& d, const std::string& name, json args, std::string window = "main") {
  std::optional<Reply> got;
  Call call{name, std::move(args), std::move(window), [&](Reply r) { got.emplace(std::move(r)); }};
  EXPECT_TRUE(d.invoke(call));
  EXPECT_TRUE(got.has_value()) << "a sync command replies before invoke returns";
  return got ? std::move(*got) : Reply(fail("no reply"));
}

TEST(Dispatcher, NamesMatchWholeAndByteForByte) {
  Fixture f;
  std::promise<void> never;
  Dispatcher d(f.app, test_commands(never.get_future().share()));
  for (const char* name : {"Echo_title", "echo_title ", "echo_titl", "echo", "", "echo_title\n"}) {
    Call call{name, json::object(), "main", [](Reply) { FAIL() << "an unknown call must stay untouched"; }};
    EXPECT_FALSE(d.invoke(call)) << name;
  }
  EXPECT_EQ(Dispatcher::not_found_text("nope"), "Command nope not found");
}

TEST(Dispatcher, SyncRepliesWithValueOrUnchangedErrorText) {
  Fixture f;
  std::promise<void> never;
  Dispatcher d(f.app, test_commands(never.get_future().share()));
  Reply ok = call_sync(d, "echo_title", json{{"title", "标题"}});
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(ok.value(), "标题");
  Reply bad = call_sync(d, "fails", json::object());
  EXPECT_EQ(bad.error(), "RUNTIME: 坏了");
  Reply missing = call_sync(d, "echo_title", json::object());
  EXPECT_EQ(missing.error(),
            "invalid args `title` for command `echo_title`: command echo_title missing required key title");
}

TEST(Dispatcher, WindowCommandsNeedACallingWindow) {
  Fixture f;
  std::promise<void> never;
  Dispatcher d(f.app, test_commands(never.get_future().share()));
  EXPECT_EQ(call_sync(d, "whose_window", json::object()).value(), "main");
  // The handler would simply echo the empty name, so this error shows that the window is checked
  // before the command runs.
  EXPECT_EQ(call_sync(d, "whose_window", json::object(), "").error(), "current webview is not a window");
}

TEST(Dispatcher, AsyncReturnsAtOnceAndRepliesFromItsTask) {
  Fixture f;
  std::promise<void> release;
  Dispatcher d(f.app, test_commands(release.get_future().share()));

  std::mutex m;
  std::condition_variable cv;
  std::vector<std::pair<std::thread::id, Reply>> replies;
  auto reply = [&](Reply r) {
    std::lock_guard lock(m);
    replies.emplace_back(std::this_thread::get_id(), std::move(r));
    cv.notify_all();
  };
  Call good{"wait_async", json{{"title", "t"}}, "main", reply};
  Call missing{"wait_async", json::object(), "main", reply};
  // Were the handler run on this thread, `invoke` would block forever here, as the promise is set
  // only further down.
  EXPECT_TRUE(d.invoke(good));
  EXPECT_TRUE(d.invoke(missing));
  {
    std::lock_guard lock(m);
    EXPECT_TRUE(replies.empty()) << "async calls are answered after invoke returns";
  }
  release.set_value();
  std::unique_lock lock(m);
  ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return replies.size() == 2; }));
  int oks = 0;
  // The two tasks may finish in either order, so the replies are told apart by `ok()` and the
  // successes counted.
  for (auto& [thread, r] : replies) {
    EXPECT_NE(thread, std::this_thread::get_id());
    if (r.ok()) {
      ++oks;
      EXPECT_EQ(r.value(), "t");
    } else {
      EXPECT_EQ(r.error(),
                "invalid args `title` for command `wait_async`: command wait_async missing required key title");
    }
  }
  EXPECT_EQ(oks, 1);
}

}  // namespace
}  // namespace orvik
