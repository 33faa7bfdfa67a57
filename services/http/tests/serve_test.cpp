// A program's serving life: its stop signals, its port line, its end.
#include "http/serve.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <unistd.h>

#include <future>
#include <thread>

#include "support/raw_client.h"

namespace orvik::http {
namespace {

// Runs `wait` on a thread of its own whose mask StopSignals sets, so the
// test's other threads keep theirs; `poke` gets that thread.
template <class Wait, class Poke>
void wait_on_own_thread(Wait wait, Poke poke) {
  std::promise<pthread_t> ready;
  std::promise<void> ended;
  std::thread waiter([&] {
    StopSignals stop;
    // Told only after StopSignals has set the mask: a signal sent earlier would take its default
    // action and end the whole test process.
    ready.set_value(pthread_self());
    wait(stop);
    ended.set_value();
  });
  poke(ready.get_future().get());
  // `ended` is set after the wait returns, so being ready within 20 seconds means that the wait is
  // over.
  EXPECT_EQ(ended.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
  waiter.join();
}

TEST(StopSignals, EachStopSignalEndsTheWait) {
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    // pthread_kill aims at the waiter alone; a signal sent to the process could be taken by a
    // thread that does not block it.
    wait_on_own_thread([](const StopSignals& stop) { stop.wait(); },
                       [&](pthread_t thread) { pthread_kill(thread, signal_number); });
  }
}

TEST(StopSignals, TheWatchedDescriptorEndsTheWaitWhenItSaysItIsOver) {
  enum class End { signal, writer_closed };
  for (End end : {End::signal, End::writer_closed}) {
    SCOPED_TRACE(static_cast<int>(end));
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    std::string seen;
    std::promise<void> read_once;
    bool told = false;
    wait_on_own_thread(
        [&](const StopSignals& stop) {
          stop.wait_or(pipe_ends[0], [&] {
            char piece[64];
            ssize_t got = ::read(pipe_ends[0], piece, sizeof piece);
            if (got > 0) seen.append(piece, static_cast<std::size_t>(got));
            // A promise can be set only once, and the callback runs again when the writer closes,
            // so `told` guards the second pass.
            if (!told) read_once.set_value();
            told = true;
            // A read of zero bytes is the end of the pipe, which comes once the write end is
            // closed. Returning true ends the wait; false lets it go on, so in the signal case
            // only the signal can end it.
            return got == 0;
          });
        },
        [&](pthread_t thread) {
          ASSERT_EQ(::write(pipe_ends[1], "still here", 10), 10);
          read_once.get_future().wait();  // what came is read, and the wait goes on
          if (end == End::signal) pthread_kill(thread, SIGTERM);
          if (end == End::writer_closed) ::close(pipe_ends[1]);
        });
    // Needs no lock: the thread that filled `seen` was joined inside wait_on_own_thread.
    EXPECT_EQ(seen, "still here");
    ::close(pipe_ends[0]);
    // In the other case the poke has closed this end already, and a second close could hit a
    // descriptor number reused since.
    if (end == End::signal) ::close(pipe_ends[1]);
  }
}

Router health_router() {
  Router router;
  router.route(Method::get, "/healthz", [](const Request&) { return Reply::json(200, {{"status", "ok"}}); });
  return router;
}

TEST(Serve, PrintsThePortLineServesUntilTheWaitEndsAndStops) {
  std::promise<std::uint16_t> listening;
  std::promise<void> stop;
  std::shared_future<void> stopped = stop.get_future().share();
  // The capture starts before the serving thread does, so the port line cannot slip out ahead of
  // it.
  testing::internal::CaptureStdout();
  // serve returns only after `wait` does, so it runs on another thread while the test talks to the
  // server.
  std::future<int> code = std::async(std::launch::async, [&] {
    return serve(health_router(), ServerOptions{},
                 {.port_line_lead = "serve_test listening on 127.0.0.1:",
                  .cannot_listen = [](const std::system_error& failure) { ADD_FAILURE() << failure.what(); },
                  .listening = [&](std::uint16_t port) { listening.set_value(port); },
                  .wait = [&] { stopped.wait(); }});
  });
  // Blocks until the listening callback has run, which also means that the request below finds an
  // open port.
  const std::uint16_t port = listening.get_future().get();
  EXPECT_EQ(test::http_request(port, "GET", "/healthz").status, 200);
  stop.set_value();
  EXPECT_EQ(code.get(), 0);
  // Read after code.get(), when serve has returned and the port line must have been written.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "serve_test listening on 127.0.0.1:" + std::to_string(port) + "\n");
}

TEST(Serve, APlaceItCannotListenOnIsSaidAndNothingIsWaitedFor) {
  ServerOptions options;
  options.address = "not an address";
  std::string said;
  bool waited = false;
  testing::internal::CaptureStdout();
  // Called on the test's own thread: a failed listen returns without waiting, so nothing has to
  // release it.
  int code = serve(health_router(), options,
                   {.port_line_lead = "",
                    .cannot_listen = [&](const std::system_error& failure) { said = failure.what(); },
                    .listening = [](std::uint16_t) { ADD_FAILURE() << "listening"; },
                    .wait = [&] { waited = true; }});
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(code, kCannotListen);
  // Searching backwards from position 0 tests for a prefix, so the failure's own reason may follow
  // the address and port.
  EXPECT_EQ(said.rfind("cannot listen on not an address:0", 0), 0u) << said;
  EXPECT_FALSE(waited);
}

}  // namespace
}  // namespace orvik::http
