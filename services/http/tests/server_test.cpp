/*
 * Drives a real server over raw client connections and checks what comes back on the wire. Most
 * tests build a server from the same sample routes with short limits, send bytes, then read the
 * reply and see whether the connection stays open. They cover answers given at once, later or not
 * at all, refusals of oversized or broken requests, time limits, a busy port and an orderly stop.
 * A request on a new connection after the refusals shows that the server itself goes on.
 */
#include "http/server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <system_error>
#include <thread>

#include <nlohmann/json.hpp>

#include "support/raw_client.h"

namespace orvik::http {
namespace {

using namespace std::chrono_literals;
using test::http_request;
using test::RawClient;

// The time limits are short so that tests waiting for a dropped connection end soon, and the
// 2048-byte head limit is small enough to pass with a 4096-byte field.
ServerOptions quick_options() {
  ServerOptions options;
  options.request_timeout = 400ms;
  options.write_timeout = 1000ms;
  options.header_limit = 2048;
  return options;
}

Router sample_router() {
  Router router;
  router.route(Method::get, "/json", [](const Request&) { return Reply::json(200, {{"b", 1}, {"a", "两"}}); });
  // The limit of this route is 16 bytes, so "hello" is echoed while the 17-byte bodies further
  // down are refused.
  router.route(
      Method::post, "/echo", [](const Request& request) { return Reply::bytes(200, "text/plain", request.body()); },
      RouteOptions{.body_limit = 16});
  router.route(Method::get, "/items/{id}", [](const Request& request) {
    // The pattern guarantees that `id` is there, so it is dereferenced unchecked. The parameter
    // arrives decoded and the query as sent: /items/x%20y?since=3 gives "x y" and "since=3".
    return Reply::json(200, {{"id", *request.param("id")}, {"query", request.query()}});
  });
  router.route(Method::get, "/throws", [](const Request&) -> Reply { throw std::runtime_error("boom"); });
  // Lets its exchange go without answering; the client must still get a 500 and not wait for ever.
  router.route_async(Method::get, "/silent", [](const Request&, Exchange) {});
  router.route_async(Method::get, "/later", [](const Request&, Exchange exchange) {
    // The thread holds its own copy of the exchange, because the handler has returned long before
    // the answer is given.
    std::thread([exchange] {
      std::this_thread::sleep_for(50ms);
      exchange.reply(Reply::json(200, {{"late", true}}));
      exchange.reply(Reply::json(500, {{"second", true}}));  // ignored
    }).detach();
  });
  return router;
}

nlohmann::json json_of(const test::HttpReply& reply) { return nlohmann::json::parse(reply.body); }

TEST(Server, AnswersJsonAndKeepsTheConnection) {
  Server server(sample_router(), quick_options());
  ASSERT_NE(server.port(), 0);
  RawClient client(server.port());
  client.send_request("GET", "/json");
  // Replies are read one at a time on the same connection, so each later request also proves that
  // the earlier reply was framed correctly.
  auto first = client.read_reply();
  EXPECT_EQ(first.status, 200);
  EXPECT_EQ(first.header("Content-Type"), "application/json");
  EXPECT_EQ(first.body, R"({"b":1,"a":"两"})");  // the built order
  client.send_request("GET", "/items/x%20y?since=3");
  auto second = client.read_reply();
  // Compared as parsed JSON, where the order of members does not count, unlike the exact string
  // above.
  EXPECT_EQ(json_of(second), (nlohmann::json{{"id", "x y"}, {"query", "since=3"}}));
  client.send_request("POST", "/echo", {}, "hello");
  EXPECT_EQ(client.read_reply().body, "hello");
}

TEST(Server, AnswersFromAnotherThreadOnce) {
  Server server(sample_router(), quick_options());
  RawClient client(server.port());
  client.send_request("GET", "/later");
  auto reply = client.read_reply();
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(json_of(reply), (nlohmann::json{{"late", true}}));
  client.send_request("GET", "/json");  // the ignored second answer left nothing behind
  EXPECT_EQ(client.read_reply().status, 200);
}

TEST(Server, ItsOwnFailuresAreJsonErrors) {
  struct Case {
    const char* method;
    const char* path;
    int status;
    const char* error;
  };
  // The cases differ in where they fail: no such path, a known path with another method, a
  // parameter holding an encoded slash, a handler that throws and a handler that never answers.
  // The last two look the same to the client.
  const Case cases[] = {
      {"GET", "/nowhere", 404, "not found"},     {"DELETE", "/json", 405, "method not allowed"},
      {"GET", "/items/a%2Fb", 404, "not found"}, {"GET", "/throws", 500, "internal error"},
      {"GET", "/silent", 500, "internal error"},
  };
  Server server(sample_router(), quick_options());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto reply = http_request(server.port(), c.method, c.path);
    EXPECT_EQ(reply.status, c.status);
    auto body = json_of(reply);
    EXPECT_EQ(body["error"], c.error);
    EXPECT_TRUE(body.contains("detail"));
    // Exactly `error` and `detail`: the text thrown by a handler gets no member of its own.
    EXPECT_EQ(body.size(), 2u);
  }
  EXPECT_EQ(http_request(server.port(), "DELETE", "/json").header("Allow"), "GET");
}

TEST(Server, RefusesOversizedAndMalformedRequestsAndGoesOn) {
  const std::string chunked = "POST /echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n";
  std::string many_fields;
  // Each field is about 1 KB, under the 2048-byte limit by itself, but a hundred of them make
  // about 100 KB, so only a limit on their sum can refuse the trailer.
  for (int i = 0; i < 100; ++i) many_fields += "X-Pad-" + std::to_string(i) + ": " + std::string(1000, 'a') + "\r\n";
  enum class Then { wait, end_sending };
  struct Case {
    const char* name;
    std::string bytes;
    int status;
    Then then = Then::wait;
  };
  // The chunk size 11 is hexadecimal for 17, one byte over the limit of the route. The unknown
  // path has no limit of its own, so its 2000000 bytes meet the server's and give 413 before any
  // 404. The cases cut short are incomplete and not wrong, so they are refused only once the
  // client ends its sending side.
  const Case cases[] = {
      {"declared body over the route's limit",
       "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 17\r\n\r\n12345678901234567", 413},
      {"chunked body over the limit", chunked + "11\r\n12345678901234567\r\n0\r\n\r\n", 413},
      {"body over the server's limit on an unknown path",
       "POST /nowhere HTTP/1.1\r\nHost: x\r\nContent-Length: 2000000\r\n\r\n", 413},
      {"not HTTP", "HELLO THERE\r\n\r\n", 400},
      {"bad method", "G(T /json HTTP/1.1\r\nHost: x\r\n\r\n", 400},
      {"bad version", "GET /json HTTP/one\r\nHost: x\r\n\r\n", 400},
      {"bad header line", "GET /json HTTP/1.1\r\nno colon here\r\n\r\n", 400},
      {"bad chunk size", chunked + "zz\r\nab\r\n0\r\n\r\n", 400},
      {"head over the limit", "GET /json HTTP/1.1\r\nX-Pad: " + std::string(4096, 'a') + "\r\n\r\n", 431},
      {"trailer of many fields past the head's limit", chunked + "1\r\na\r\n0\r\n" + many_fields + "\r\n", 431},
      {"trailer field longer than a field can be",
       chunked + "1\r\na\r\n0\r\nX-Pad: " + std::string(70000, 'a') + "\r\n\r\n", 431},
      {"chunk size line over the head's limit", chunked + "1;" + std::string(4096, 'x'), 431},
      {"head cut short", "GET /json HTTP/1.1\r\nHost: x\r\n", 400, Then::end_sending},
      {"body cut short", "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\nabc", 400, Then::end_sending},
  };
  Server server(sample_router(), quick_options());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawClient client(server.port());
    client.send(c.bytes);
    // Closes only the sending direction, so the refusal can still be read.
    if (c.then == Then::end_sending) client.end_sending();
    auto reply = client.read_reply();
    EXPECT_EQ(reply.status, c.status);
    EXPECT_TRUE(json_of(reply).contains("error"));
    // After a refusal the server cannot tell where a next request would begin, so the connection
    // must not be kept.
    EXPECT_TRUE(client.closed_by_peer());
  }
  EXPECT_EQ(http_request(server.port(), "GET", "/json").status, 200);
}

// A field Beast cannot hold (64 KiB and more) is thrown, not reported: under
// a head limit that lets one through it is still an answer.
TEST(Server, RefusesAFieldTooLongForAnyMessage) {
  ServerOptions options = quick_options();
  // 256 KiB lets the 70000-byte field past the head limit, so the refusal has to come from the
  // field's own size.
  options.header_limit = 256 * 1024;
  Server server(sample_router(), options);
  // First a value that is too long, then a name.
  for (const std::string& field : {"X-Pad: " + std::string(70000, 'a'), std::string(70000, 'X') + ": a"}) {
    RawClient client(server.port());
    client.send("GET /json HTTP/1.1\r\nHost: x\r\n" + field + "\r\n\r\n");
    EXPECT_EQ(client.read_reply().status, 431);
    EXPECT_TRUE(client.closed_by_peer());
  }
  EXPECT_EQ(http_request(server.port(), "GET", "/json").status, 200);
}

TEST(Server, DropsClientsThatSendNothingOrTooSlowly) {
  Server server(sample_router(), quick_options());
  RawClient silent(server.port());
  RawClient dribbling(server.port());
  dribbling.send("GET /json HTTP/1.1\r\n");
  auto started = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(200ms);
  // No blank line follows, so the head stays incomplete. The bytes arrive about 200 ms into a
  // limit of 400 ms.
  dribbling.send("Host: x\r\n");  // still inside the one limit of the whole request
  EXPECT_TRUE(silent.closed_by_peer(3000ms));
  EXPECT_TRUE(dribbling.closed_by_peer(3000ms));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 3000ms);
  // an idle keep-alive connection is dropped the same way
  RawClient idle(server.port());
  idle.send_request("GET", "/json");
  EXPECT_EQ(idle.read_reply().status, 200);
  EXPECT_TRUE(idle.closed_by_peer(3000ms));
}

TEST(Server, ReportsTheBoundPortAndRefusesABusyOne) {
  Server first(sample_router(), quick_options());
  ServerOptions same = quick_options();
  // `first` is still alive and holds the port, so the second server must fail in its constructor.
  same.port = first.port();
  EXPECT_THROW(Server(sample_router(), same), std::system_error);
}

TEST(Server, StopLetsAnAnswerUnderWayFinishAndClosesIdleConnections) {
  // The answer is held until the stop has begun, however slow the machine.
  std::promise<void> entered;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  Router router = sample_router();
  // The future is copied into the handler and again into the detached thread, so neither depends
  // on the local variable; `entered` is a reference and is used only before the handler returns.
  router.route_async(Method::get, "/held", [&entered, released](const Request&, Exchange exchange) {
    entered.set_value();
    std::thread([exchange, released] {
      released.wait();
      exchange.reply(Reply::json(200, {{"late", true}}));
    }).detach();
  });
  Server server(std::move(router), quick_options());
  RawClient idle(server.port());
  RawClient waiting(server.port());
  waiting.send_request("GET", "/held");
  // The stop must not begin before the handler holds the request, or there would be no answer
  // under way to protect.
  ASSERT_EQ(entered.get_future().wait_for(10s), std::future_status::ready);
  // stop() waits for the held answer, which this thread releases later, so calling it here
  // directly would block for good.
  auto stopped = std::async(std::launch::async, [&] { server.stop(); });
  EXPECT_TRUE(idle.closed_by_peer(5000ms));  // the stop is under way
  release.set_value();
  auto reply = waiting.read_reply();
  EXPECT_EQ(reply.status, 200);
  // The connection was a keep-alive one until the stop; the reply tells the client not to send
  // another request on it.
  EXPECT_EQ(reply.header("Connection"), "close");
  EXPECT_EQ(stopped.wait_for(3s), std::future_status::ready);
  // Nothing listens on the port any more, so connecting itself fails.
  EXPECT_THROW(RawClient{server.port()}, std::runtime_error);
  server.stop();  // again: nothing
}

}  // namespace
}  // namespace orvik::http
