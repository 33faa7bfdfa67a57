// The HTTP client against a real loopback server.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <thread>

#include "net/http/http_client.h"
#include "support/fake_backend.h"

namespace orvik::test {
namespace {

using namespace std::chrono_literals;
using http::Client;
using http::Exchange;
using http::FailureStage;
using http::Request;
using http::TransportError;

// The argument limits the whole exchange, in seconds: the /slow case below fails at 1 although its
// bytes keep coming.
Client client(std::uint64_t seconds = 10) { return std::move(Client::build(seconds)).value(); }

// ADD_FAILURE records the message but does not return, and ASSERT macros cannot be used in a
// function that returns a value. After a failed open std::get throws std::bad_variant_access,
// which ends the test.
std::unique_ptr<Exchange> open_ok(const Client& c, const Request& request) {
  auto opened = c.open(request);
  if (auto* failed = std::get_if<TransportError>(&opened)) ADD_FAILURE() << failed->message;
  return std::get<std::unique_ptr<Exchange>>(std::move(opened));
}

// An unexpected response is recorded as a failure and a default TransportError returned, so a loop
// over cases carries on with the next one.
TransportError failure_of(const std::variant<http::Response, TransportError>& sent) {
  if (!std::holds_alternative<TransportError>(sent)) ADD_FAILURE() << "expected a transport failure";
  return std::holds_alternative<TransportError>(sent) ? std::get<TransportError>(sent) : TransportError{};
}

// Names are compared exactly, case included; as a set, neither their order nor a repeat counts.
std::set<std::string> header_names(const RecordedRequest& r) {
  std::set<std::string> names;
  for (const auto& [name, value] : r.headers) names.insert(name);
  return names;
}

TEST(HttpClient, SendsOnlyTheCallersHeaders) {
  struct Case {
    const char* label;
    Request request;
    std::set<std::string> expected;
  };
  // The expected sets are complete: a User-Agent, Accept, Expect or default Content-Type added by
  // the client would make a case fail. The url is left empty because the port is known only once
  // the backend of that case runs.
  std::vector<Case> cases = {
      {"get",
       {"GET", "", {{"X-API-Key", "k-123"}, {"Last-Event-ID", ""}}, std::nullopt},
       {"Host", "X-API-Key", "Last-Event-ID"}},
      {"post without type",
       {"POST", "", {{"X-API-Key", "k"}}, std::string(2000, 'a')},
       {"Host", "X-API-Key", "Content-Length"}},
      {"post with type",
       {"POST", "", {{"Content-Type", "application/json"}}, std::string("{}")},
       {"Host", "Content-Type", "Content-Length"}},
  };
  for (auto& c : cases) {
    // A fresh backend for each case, so the request at index 0 is the one this case sent.
    FakeBackend backend;
    backend.on("/p", Answer::reply(200, "ok"));
    c.request.url = backend.base_url() + "/p?tenant_id=t";
    auto sent = client().send(c.request);
    ASSERT_TRUE(std::holds_alternative<http::Response>(sent)) << c.label;
    EXPECT_EQ(std::get<http::Response>(sent).body, "ok") << c.label;
    auto recorded = backend.requests().at(0);
    EXPECT_EQ(recorded.method, c.request.method) << c.label;
    EXPECT_EQ(recorded.target, "/p?tenant_id=t") << c.label;
    EXPECT_EQ(header_names(recorded), c.expected) << c.label << "\n" << recorded.head_bytes;
    EXPECT_EQ(recorded.body, c.request.body.value_or("")) << c.label;
    // Only the "get" case has two headers. The name set has already shown that Last-Event-ID
    // arrived; this shows that it arrived with an empty value and was not dropped for it.
    if (c.request.headers.size() > 1) {
      EXPECT_EQ(recorded.header("Last-Event-ID"), "") << c.label;
    }
  }
}

TEST(HttpClient, HeadIsKnownBeforeTheBodyAndTheBodyStreams) {
  FakeBackend backend;
  backend.on("/s", Answer::sse_head(200, "text/event-stream; charset=utf-8")
                       .then_send("data: 1\n\n")
                       .then_stall()
                       .then_send("data: 2\n\n"));
  // The temporary client is gone at the end of this statement, so the exchange has to work on
  // without it.
  auto exchange = open_ok(client(), {"GET", backend.base_url() + "/s", {}, std::nullopt});
  EXPECT_EQ(exchange->head().status, 200);
  EXPECT_EQ(exchange->head().header("content-TYPE"), "text/event-stream; charset=utf-8");
  std::string body;
  bool released = false;
  // A chunk may hold any part of the body, so the pieces are gathered until the whole first event
  // is there. The server sends nothing more before release(), so the comparison cannot skip past
  // that moment. A client that held the body back until its end would never get there, and the
  // Chunk assertion would fail when the time limit ends the read.
  for (;;) {
    auto piece = exchange->read();
    if (std::holds_alternative<Exchange::End>(piece)) break;
    ASSERT_TRUE(std::holds_alternative<Exchange::Chunk>(piece));
    body += std::get<Exchange::Chunk>(piece).bytes;
    // The second event exists only after release(): the first came while the server stalled.
    if (!released && body == "data: 1\n\n") {
      backend.release();
      released = true;
    }
  }
  EXPECT_TRUE(released);
  EXPECT_EQ(body, "data: 1\n\ndata: 2\n\n");
}

TEST(HttpClient, RedirectsAreHandedBackUnfollowed) {
  FakeBackend backend;
  // The target of the redirect has an answer of its own, so a client that followed it would show
  // status 200 and a second request.
  backend.on("/a", Answer::reply(302, "", {{"Location", "/b"}}));
  backend.on("/b", Answer::reply(200, "followed"));
  auto sent = client().send({"GET", backend.base_url() + "/a", {}, std::nullopt});
  ASSERT_TRUE(std::holds_alternative<http::Response>(sent));
  EXPECT_EQ(std::get<http::Response>(sent).head.status, 302);
  EXPECT_EQ(std::get<http::Response>(sent).head.header("Location"), "/b");
  EXPECT_EQ(backend.requests().size(), 1u);
}

TEST(HttpClient, HeaderThatCouldSplitTheRequestSendsNothing) {
  FakeBackend backend;
  backend.on("/p", Answer::reply(200));
  // CR, LF and NUL are each tried in a value, then names with a line break, with a blank and with
  // nothing in them. The NUL value gives its length, 3, because a string built from the literal
  // alone would stop after "k".
  std::vector<http::Header> bad = {
      {"Last-Event-ID", "1\r\nX-Evil: 1"},
      {"Last-Event-ID", "1\nX"},
      {"Last-Event-ID", "1\rX"},
      {"X-API-Key", std::string("k\0k", 3)},
      {"X-Bad\r\nName", "v"},
      {"", "v"},
      {"Bad Name", "v"},
  };
  for (const auto& header : bad) {
    auto sent = client().send({"GET", backend.base_url() + "/p", {{"X-API-Key", "secret-key"}, header}, std::nullopt});
    auto failed = failure_of(sent);
    EXPECT_EQ(failed.stage, FailureStage::BeforeStatus) << header.name;
    EXPECT_EQ(failed.message.find("secret-key"), std::string::npos);
    EXPECT_EQ(failed.message.find("Evil"), std::string::npos) << "the value is never quoted";
  }
  // A good request afterwards is the only one that ever arrived.
  ASSERT_TRUE(std::holds_alternative<http::Response>(client().send({"GET", backend.base_url() + "/p", {}, {}})));
  EXPECT_EQ(backend.requests().size(), 1u);
}

TEST(HttpClient, FailuresBeforeTheStatusAndWhileTheBodyAreToldApart) {
  FakeBackend backend;
  std::uint16_t dead_port;
  {
    // This backend lives only to the closing brace. Its port number is kept, and with no listener
    // left there a connection fails before any status.
    FakeBackend gone;
    dead_port = gone.port();
  }
  backend.on("/cut", Answer::raw("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n").then_send("only ten.."));
  backend.on("/silent", Answer::raw("").then_stall());
  backend.on("/slow",
             Answer::raw("HTTP/1.1 200 OK\r\nContent-Length: 400\r\n\r\n").then_drip(std::string(400, 'x'), 1, 10ms));
  backend.on("/garbage", Answer::raw("not http at all\r\n\r\n"));
  struct Case {
    std::string url;
    std::uint64_t seconds;
    FailureStage stage;
  };
  // /silent sends nothing, so its one-second limit strikes before a status. /cut has a complete
  // head that promises 100 bytes, but its answer ends after 10, so the failure belongs to the
  // body.
  std::vector<Case> cases = {
      {"http://127.0.0.1:" + std::to_string(dead_port) + "/x", 5, FailureStage::BeforeStatus},
      {backend.base_url() + "/silent", 1, FailureStage::BeforeStatus},
      {backend.base_url() + "/garbage", 5, FailureStage::BeforeStatus},
      {backend.base_url() + "/cut", 5, FailureStage::WhileBody},
      // Each byte arrives in time, but the whole body would take 4 s.
      {backend.base_url() + "/slow", 1, FailureStage::WhileBody},
  };
  for (const auto& c : cases) {
    auto failed = failure_of(client(c.seconds).send({"GET", c.url, {}, std::nullopt}));
    EXPECT_EQ(failed.stage, c.stage) << c.url << ": " << failed.message;
    EXPECT_FALSE(failed.message.empty());
    // Time limits and broken connections are not aborts; the flag is for a caller's abort(), as in
    // the next test.
    EXPECT_FALSE(failed.aborted);
  }
}

TEST(HttpClient, AbortFromAnotherThreadEndsAPendingRead) {
  FakeBackend backend;
  backend.on("/s", Answer::sse_head().then_stall());
  // With a limit of 600 seconds the read cannot end by timeout while the test waits, so its end
  // must come from abort().
  auto exchange = open_ok(client(600), {"GET", backend.base_url() + "/s", {}, std::nullopt});
  std::thread reader_thread;
  // Starts as End, which is not what the test expects, so a result the thread never wrote cannot
  // pass.
  Exchange::ReadResult result = Exchange::End{};
  reader_thread = std::thread([&] { result = exchange->read(); });
  // Nothing makes the thread reach read() first. The abort may come before the read or during it,
  // and both orders must give an aborted error.
  exchange->abort();
  // The join has to come before result is looked at, since the other thread writes it without a
  // lock.
  reader_thread.join();
  ASSERT_TRUE(std::holds_alternative<TransportError>(result));
  EXPECT_TRUE(std::get<TransportError>(result).aborted);
  exchange.reset();
  EXPECT_TRUE(backend.wait_hangups(1));
}

TEST(HttpClient, BodyLargerThanTheCapFails) {
  FakeBackend backend;
  backend.on("/big", Answer::reply(200, std::string(5000, 'b')));
  // The cap is inclusive: 5000 bytes fail under a cap of 4096 and fit under one of exactly 5000.
  auto failed = failure_of(client().send({"GET", backend.base_url() + "/big", {}, std::nullopt}, 4096));
  EXPECT_EQ(failed.stage, FailureStage::WhileBody);
  auto fits = client().send({"GET", backend.base_url() + "/big", {}, std::nullopt}, 5000);
  ASSERT_TRUE(std::holds_alternative<http::Response>(fits));
  EXPECT_EQ(std::get<http::Response>(fits).body.size(), 5000u);
}

TEST(HttpClient, ProxyComesFromTheEnvironment) {
  FakeBackend proxy;
  // A client asks a proxy for the absolute URL instead of a path, so the route is the full URL.
  // Names under .invalid never resolve, which leaves the proxy as the only possible source of this
  // answer.
  proxy.on("http://backend.invalid/p", Answer::reply(200, "via proxy"));
  ::setenv("http_proxy", proxy.base_url().c_str(), 1);
  // The client is built while the variable is set. The variable is removed before the first
  // assertion, because a failing ASSERT returns at once and would leave the proxy set for later
  // tests in the process.
  auto sent = client().send({"GET", "http://backend.invalid/p", {}, std::nullopt});
  ::unsetenv("http_proxy");
  ASSERT_TRUE(std::holds_alternative<http::Response>(sent));
  EXPECT_EQ(std::get<http::Response>(sent).body, "via proxy");
  EXPECT_EQ(proxy.requests().at(0).target, "http://backend.invalid/p");
}

}  // namespace
}  // namespace orvik::test
