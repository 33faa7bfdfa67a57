/*
 * Checks the life of a streamed response from both ends: the test writes through the stream handle
 * while a raw client reads chunks. A small rig runs the server and passes the handle and the end
 * reason from the server's callbacks to the test under one mutex. A stream can end by its own
 * close, by the client hanging up or by the server stopping, and after each of these the handle
 * must stay usable and refuse writes.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>

#include "http/server.h"
#include "support/raw_client.h"

namespace orvik::http {
namespace {

using namespace std::chrono_literals;
using test::RawClient;

// Hands each opened stream to the test and records how it ended.
class StreamRig {
 public:
  // The callbacks capture `this`, so the rig must stay at one address and outlive its server.
  StreamRig() {
    Router router;
    router.route_async(Method::get, "/stream", [this](const Request&, Exchange exchange) {
      auto stream = exchange.stream(Reply(200).header("Content-Type", "text/event-stream"));
      stream->on_end([this](StreamEnd why) {
        std::lock_guard lock(mutex_);
        end_ = why;
        changed_.notify_all();
      });
      // Locked only after on_end is set: on a stream that has already ended the callback runs at
      // once, and it takes this same mutex.
      std::lock_guard lock(mutex_);
      stream_ = stream;
      changed_.notify_all();
    });
    ServerOptions options;
    options.write_timeout = 1000ms;
    // Comes last because the server may call the handler as soon as it exists.
    server_.emplace(std::move(router), options);
  }

  Server& server() { return *server_; }

  // Waits up to 5 seconds and returns null if no stream was opened, so a caller has to check
  // before using it.
  std::shared_ptr<Stream> opened() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, 5s, [&] { return stream_ != nullptr; });
    return stream_;
  }

  // The end may come before or after this call: the predicate looks at the stored reason first, so
  // no notification is missed. Empty after 5 seconds without an end.
  std::optional<StreamEnd> wait_end() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, 5s, [&] { return end_.has_value(); });
    return end_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::shared_ptr<Stream> stream_;
  std::optional<StreamEnd> end_;
  // Declared last so that it is destroyed first, while the mutex and the fields its callbacks use
  // are still there.
  std::optional<Server> server_;
};

TEST(Stream, SendsEachWriteAsOneChunkAtOnceThenEnds) {
  StreamRig rig;
  RawClient client(rig.server().port());
  client.send_request("GET", "/stream");
  auto stream = rig.opened();
  ASSERT_NE(stream, nullptr);
  auto head = client.read_head();
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.header("Transfer-Encoding"), "chunked");
  EXPECT_EQ(head.header("Content-Type"), "text/event-stream");
  // each chunk is read before the next is written: nothing waits for more
  for (const char* block : {"data: {\"type\":\"tree\"}\n\n", "data: {\"type\":\"done\"}\n\n"}) {
    EXPECT_TRUE(stream->write(block));
    EXPECT_EQ(client.read_chunk(), block);
  }
  stream->close();
  EXPECT_EQ(client.read_chunk(), "");
  EXPECT_TRUE(client.closed_by_peer());
  EXPECT_EQ(rig.wait_end(), StreamEnd::closed);
  EXPECT_FALSE(stream->write("late"));
  EXPECT_TRUE(stream->ended());
}

TEST(Stream, TellsTheHandlerWhenTheClientHangsUp) {
  StreamRig rig;
  {
    RawClient client(rig.server().port());
    client.send_request("GET", "/stream");
    // The head has arrived, so the stream is open before the client goes.
    client.read_head();
  }  // hung up without writing anything further
  auto stream = rig.opened();
  // Waiting for the end first makes the next write certain to meet an ended stream and not one
  // still noticing the hang-up.
  EXPECT_EQ(rig.wait_end(), StreamEnd::client_gone);
  EXPECT_FALSE(stream->write("nobody listens"));
  // a callback set after the end runs at once
  std::promise<StreamEnd> late;
  stream->on_end([&](StreamEnd why) { late.set_value(why); });
  EXPECT_EQ(late.get_future().get(), StreamEnd::client_gone);
}

TEST(Stream, EndsWhenTheServerStopsAndIsInertAfterIt) {
  auto rig = std::make_unique<StreamRig>();
  RawClient client(rig->server().port());
  client.send_request("GET", "/stream");
  auto stream = rig->opened();
  client.read_head();
  rig->server().stop();
  EXPECT_EQ(rig->wait_end(), StreamEnd::stopped);
  EXPECT_TRUE(client.closed_by_peer());
  // The test still holds a shared pointer, so the stream object outlives the server that made it.
  rig.reset();  // the server is gone; the handle still works, and does nothing
  EXPECT_FALSE(stream->write("after"));
  stream->close();
}

TEST(Stream, OnlyTheFirstAnswerOfAnExchangeCounts) {
  std::promise<std::shared_ptr<Stream>> second;
  Router router;
  router.route_async(Method::get, "/twice", [&](const Request&, Exchange exchange) {
    exchange.reply(Reply::json(200, {{"first", true}}));
    // The exchange is already answered, yet stream() gives back a real object, born ended, so a
    // handler can use it without a null check.
    second.set_value(exchange.stream(Reply(200)));
  });
  Server server(std::move(router), ServerOptions{});
  auto reply = test::http_request(server.port(), "GET", "/twice");
  EXPECT_EQ(reply.body, R"({"first":true})");
  auto stream = second.get_future().get();
  EXPECT_TRUE(stream->ended());
  EXPECT_FALSE(stream->write("x"));
}

}  // namespace
}  // namespace orvik::http
