// The local agent's health probe against scripted loopback replies, and the
// sweep of the agent's fixed ports.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <optional>

#include "sidecar/agent_probe.h"
#include "support/agent_processes.h"
#include "support/fake_agent.h"

namespace orvik::test {
namespace {

using std::chrono::milliseconds;

std::string reply_head(std::size_t length) {
  return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
}

TEST(AgentProbe, JudgesOnlyTheFirstReadOfTheReply) {
  const std::string body = R"({"status":"ok","version":"1"})";
  struct Case {
    const char* name;
    std::vector<ReplyPiece> reply;
    bool healthy;
  } cases[] = {
      {"no blank after the colon", health_reply(body), true},
      {"one blank", health_reply(R"({"status": "ok"})"), true},
      {"two blanks", health_reply(R"({"status":  "ok"})"), false},
      {"blank before the colon", health_reply(R"({"status" : "ok"})"), false},
      {"another value", health_reply(R"({"status":"okay"})"), false},
      {"failure status, healthy body", health_reply(body, "HTTP/1.1 503 Service Unavailable"), true},
      {"invalid UTF-8 before the member", health_reply("{\"x\":\"\xe2\x28\xa1\",\"status\":\"ok\"}"), true},
      {"body after the head, in a later read", {{milliseconds(0), reply_head(body.size())}, {milliseconds(150), body}}, false},
      {"whole reply after 700 ms", {{milliseconds(700), reply_head(body.size()) + body}}, false},
      {"member past the first 256 bytes",
       {{milliseconds(0), "HTTP/1.1 200 OK\r\nX-Pad: " + std::string(256, 'p') + "\r\n\r\n" + body}}, false},
      {"member ending at byte 256",
       {{milliseconds(0), std::string(256 - 15, ' ') + R"({"status":"ok"})"}}, true},
      {"closed without a reply", {}, false},
      {"member whole in chunks as sent",
       {{milliseconds(0), "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nf\r\n{\"status\":\"ok\"}\r\n0\r\n\r\n"}}, true},
      {"member cut by the chunks' framing",
       {{milliseconds(0), "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n7\r\n{\"statu\r\n8\r\ns\":\"ok\"}\r\n0\r\n\r\n"}},
       false},
  };
  for (const Case& c : cases) {
    FakeAgent agent(0, c.reply);
    EXPECT_EQ(probe_sidecar_health(agent.port()), c.healthy) << c.name;
    ASSERT_EQ(agent.requests().size(), 1u) << c.name;
    EXPECT_EQ(agent.requests()[0],
              "GET /healthz HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(agent.port()) + "\r\nConnection: close\r\n\r\n")
        << c.name;
  }
}

// The probe talks to the port itself: a proxy would answer in its place.
TEST(AgentProbe, AProxyOfTheEnvironmentIsNotAsked) {
  FakeAgent agent(0, health_reply(R"({"status":"ok"})"));
  FakeAgent proxy(0, health_reply(R"({"status":"proxy"})"));
  const std::string address = "http://127.0.0.1:" + std::to_string(proxy.port());
  const char* names[] = {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"};
  for (const char* name : names) ::setenv(name, address.c_str(), 1);
  ::unsetenv("no_proxy");
  ::unsetenv("NO_PROXY");
  bool healthy = probe_sidecar_health(agent.port());
  for (const char* name : names) ::unsetenv(name);
  EXPECT_TRUE(healthy);
  EXPECT_EQ(agent.requests().size(), 1u);
  EXPECT_TRUE(proxy.requests().empty());
}

TEST(AgentProbe, NothingListeningIsNotHealthy) {
  std::uint16_t port;
  {
    FakeAgent gone(0, {});
    port = gone.port();
  }
  EXPECT_FALSE(probe_sidecar_health(port));
}

TEST(AgentProbe, SweepTakesTheFirstHealthyPortOfTheRange) {
  AgentPortsLock ports;
  EXPECT_EQ(find_sidecar_port(), std::nullopt);
  {
    FakeAgent last(8870, health_reply(R"({"status":"ok"})"));
    EXPECT_EQ(find_sidecar_port(), 8870);
  }
  FakeAgent unhealthy(8860, health_reply(R"({"status":"starting"})"));
  FakeAgent second(8862, health_reply(R"({"status":"ok"})"));
  FakeAgent sixth(8866, health_reply(R"({"status":"ok"})"));
  EXPECT_EQ(find_sidecar_port(), 8862);
  EXPECT_EQ(unhealthy.requests().size(), 1u);
  EXPECT_EQ(sixth.requests().size(), 0u) << "the sweep stops at the first healthy port";
}

}  // namespace
}  // namespace orvik::test
