// The local agent's health probe against scripted loopback replies, and the
// sweep of the agent's fixed ports.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <optional>

#include "sidecar/agent_probe.h"
#include "support/agent_ports_lock.h"
#include "support/fake_backend.h"
#include "support/loopback_port.h"

namespace orvik::test {
namespace {

using std::chrono::milliseconds;

// Ends with the blank line that closes the head, so a case can send head and body in separate
// writes and still declare the right length.
std::string reply_head(std::size_t length) {
  return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
}

// The expected results are those of a text match on one read, not of an HTTP or JSON parser: a 503
// status or invalid UTF-8 does not matter, while a second blank after the colon does. A body sent
// 150 ms after its head is not waited for, and a reply that starts after 700 ms is too late.
TEST(AgentProbe, JudgesOnlyTheFirstReadOfTheReply) {
  const std::string body = R"({"status":"ok","version":"1"})";
  // The read covers 256 bytes: 241 blanks plus the 15 bytes of {"status":"ok"} end exactly at its
  // edge and pass, while a 256-byte padding header pushes the member out. Chunk framing is not
  // removed, so one chunk of f (15) bytes keeps the member whole, but chunks of 7 and 8 bytes
  // split it after "statu".
  struct Case {
    const char* name;
    Answer reply;
    bool healthy;
  } cases[] = {
      {"no blank after the colon", health_reply(body), true},
      {"one blank", health_reply(R"({"status": "ok"})"), true},
      {"two blanks", health_reply(R"({"status":  "ok"})"), false},
      {"blank before the colon", health_reply(R"({"status" : "ok"})"), false},
      {"another value", health_reply(R"({"status":"okay"})"), false},
      {"failure status, healthy body", health_reply(body, "HTTP/1.1 503 Service Unavailable"), true},
      {"invalid UTF-8 before the member", health_reply("{\"x\":\"\xe2\x28\xa1\",\"status\":\"ok\"}"), true},
      {"body after the head, in a later read",
       Answer::raw(reply_head(body.size())).then_pause(milliseconds(150)).then_send(body), false},
      {"whole reply after 700 ms", Answer().then_pause(milliseconds(700)).then_send(reply_head(body.size()) + body),
       false},
      {"member past the first 256 bytes",
       Answer::raw("HTTP/1.1 200 OK\r\nX-Pad: " + std::string(256, 'p') + "\r\n\r\n" + body), false},
      {"member ending at byte 256", Answer::raw(std::string(256 - 15, ' ') + R"({"status":"ok"})"), true},
      {"closed without a reply", Answer(), false},
      {"member whole in chunks as sent",
       Answer::raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nf\r\n{\"status\":\"ok\"}\r\n0\r\n\r\n"), true},
      {"member cut by the chunks' framing",
       Answer::raw(
           "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n7\r\n{\"statu\r\n8\r\ns\":\"ok\"}\r\n0\r\n\r\n"),
       false},
  };
  for (const Case& c : cases) {
    FakeBackend agent;
    agent.on("/healthz", c.reply);
    EXPECT_EQ(probe_sidecar_health(agent.port()), c.healthy) << c.name;
    // The request is waited for before it is counted; the exact count of one then shows that an
    // unhealthy answer is not retried.
    ASSERT_TRUE(agent.wait_requests(1)) << c.name;
    ASSERT_EQ(agent.requests().size(), 1u) << c.name;
    EXPECT_EQ(agent.requests()[0].head_bytes,
              "GET /healthz HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(agent.port()) + "\r\nConnection: close\r\n")
        << c.name;
  }
}

// The probe talks to the port itself: a proxy would answer in its place.
TEST(AgentProbe, AProxyOfTheEnvironmentIsNotAsked) {
  // The proxy's answer differs from the agent's, so a probe sent through it would show twice: as
  // an unhealthy result and as a request the proxy received.
  FakeBackend agent, proxy;
  agent.on("/healthz", health_reply(R"({"status":"ok"})"));
  proxy.on("/healthz", health_reply(R"({"status":"proxy"})"));
  const std::string address = "http://127.0.0.1:" + std::to_string(proxy.port());
  const char* names[] = {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"};
  // Both spellings are set because clients differ in which they read. The no_proxy variables are
  // removed next, since an exemption for loopback there would let the test pass without proving
  // anything.
  for (const char* name : names) ::setenv(name, address.c_str(), 1);
  ::unsetenv("no_proxy");
  ::unsetenv("NO_PROXY");
  // The result is kept and the variables are cleared before the first assertion, so a failure
  // cannot leave the proxy set for later tests.
  bool healthy = probe_sidecar_health(agent.port());
  for (const char* name : names) ::unsetenv(name);
  EXPECT_TRUE(healthy);
  ASSERT_TRUE(agent.wait_requests(1));
  EXPECT_EQ(agent.requests().size(), 1u);
  EXPECT_TRUE(proxy.requests().empty());
}

TEST(AgentProbe, NothingListeningIsNotHealthy) {
  LoopbackPort nobody(LoopbackPort::Listen::no);
  EXPECT_FALSE(probe_sidecar_health(nobody.port()));
}

TEST(AgentProbe, SweepTakesTheFirstHealthyPortOfTheRange) {
  // The sweep looks at fixed port numbers, so the lock is held for the whole test to keep other
  // tests' agents off them.
  AgentPortsLock ports;
  EXPECT_EQ(find_sidecar_port(), std::nullopt);
  {
    // With 8870 the only one answering, the sweep has to get that far. The scope closes the
    // listener before the next arrangement of ports.
    FakeBackend last(8870);
    last.on("/healthz", health_reply(R"({"status":"ok"})"));
    EXPECT_EQ(find_sidecar_port(), 8870);
  }
  // The ports are tried in ascending order: 8860 answers "starting" and is passed over after one
  // request, 8862 is taken, and 8866 is never asked though it is healthy.
  FakeBackend unhealthy(8860), second(8862), sixth(8866);
  unhealthy.on("/healthz", health_reply(R"({"status":"starting"})"));
  second.on("/healthz", health_reply(R"({"status":"ok"})"));
  sixth.on("/healthz", health_reply(R"({"status":"ok"})"));
  EXPECT_EQ(find_sidecar_port(), 8862);
  EXPECT_EQ(unhealthy.requests().size(), 1u);
  EXPECT_EQ(sixth.requests().size(), 0u) << "the sweep stops at the first healthy port";
}

}  // namespace
}  // namespace orvik::test
