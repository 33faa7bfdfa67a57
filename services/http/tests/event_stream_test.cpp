// The event-stream writer's bytes as a client reads them.
#include "http/event_stream.h"

#include <gtest/gtest.h>

#include <future>

#include "http/server.h"
#include "support/raw_client.h"

namespace orvik::http {
namespace {

using nlohmann::ordered_json;

// Follows one stream from the opened response through four events to its close, comparing the
// exact bytes of each chunk with what the client should read.
TEST(EventStream, WritesTheHeadAndEachEventAsOneChunk) {
  // The handler runs on the server's side while the test thread blocks, so the stream and its end
  // reason cross over through promises. `ended` can be set only once: a second call of the end
  // callback would throw.
  std::promise<std::shared_ptr<EventStream>> opened;
  std::promise<StreamEnd> ended;
  Router router;
  router.route_async(Method::get, "/events", [&](const Request&, Exchange exchange) {
    auto events = EventStream::open(exchange, {{"X-Accel-Buffering", "no"}});
    events->on_end([&](StreamEnd why) { ended.set_value(why); });
    opened.set_value(events);
  });
  Server server(std::move(router), ServerOptions{});
  test::RawClient client(server.port());
  client.send_request("GET", "/events");
  auto events = opened.get_future().get();
  auto head = client.read_head();
  EXPECT_EQ(head.status, 200);
  // Fatal, because the next check takes the first three headers by iterator and fewer would run
  // past the end.
  ASSERT_GE(head.headers.size(), 3u);
  EXPECT_EQ(std::vector(head.headers.begin(), head.headers.begin() + 3),
            (test::Headers{{"Content-Type", "text/event-stream; charset=utf-8"},
                           {"Cache-Control", "no-cache"},
                           {"X-Accel-Buffering", "no"}}));
  struct Case {
    const char* name;  // empty: a data-only event
    ordered_json data;
    std::string bytes;
  };
  // Only named events take an id, counted from 1: the data-only event between the two named ones
  // leaves the count alone, so the last gets 2. The stray byte goes out as U+FFFD, and the line
  // break stays escaped inside the JSON, which keeps the event to one data line.
  const Case cases[] = {
      {"", ordered_json{{"type", "tree"}, {"at", 2}}, "data: {\"type\":\"tree\",\"at\":2}\n\n"},
      {"turn.thinking", ordered_json{{"elapsed_ms", 5}}, "id: 1\nevent: turn.thinking\ndata: {\"elapsed_ms\":5}\n\n"},
      {"", ordered_json{{"text", "半\xE5"}}, "data: {\"text\":\"半\xEF\xBF\xBD\"}\n\n"},
      {"turn.done", ordered_json{{"text", "一行\n两行"}},
       "id: 2\nevent: turn.done\ndata: {\"text\":\"一行\\n两行\"}\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_TRUE(*c.name ? events->send(c.name, c.data) : events->send(c.data));
    EXPECT_EQ(client.read_chunk(), c.bytes);
  }
  events->close();
  // An empty read is the zero-length chunk that ends a chunked body.
  EXPECT_EQ(client.read_chunk(), "");
  EXPECT_EQ(ended.get_future().get(), StreamEnd::closed);
  EXPECT_FALSE(events->send(ordered_json::object()));
}

}  // namespace
}  // namespace orvik::http
