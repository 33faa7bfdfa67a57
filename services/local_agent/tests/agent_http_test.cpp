// The agent's HTTP interface over a real process and real sockets: the
// token on every route, the health reply, cross-origin grants, bad requests.
#include <gtest/gtest.h>

#include "agent_client.h"

namespace orvik::test {
namespace {

// One agent process serves the whole suite, so its runs and policy carry over from test to test.
// The checks for zero runs and for the "guarded" mode hold only while no test here starts a run or
// changes the policy.
class AgentHttp : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The cross-origin test expects this origin to be granted, and the same address on port 5298
    // to be refused.
    agent_ = new AgentProcess(AgentEnv{{"YASKEL_ALLOWED_ORIGINS", "http://127.0.0.1:5297"}});
    ASSERT_TRUE(agent_->started()) << agent_->start_line() << agent_->error_output();
  }
  static void TearDownTestSuite() {
    delete agent_;
    agent_ = nullptr;
  }
  static AgentProcess* agent_;
};

AgentProcess* AgentHttp::agent_ = nullptr;

// The console's probe, byte for byte: one read of at most 256 bytes.
std::string probe_bytes(std::uint16_t port) {
  RawClient client(port);
  // Headers count towards the 256 bytes, so the health reply has to bring its status early.
  client.set_read_size(256);
  client.send("GET /healthz HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nConnection: close\r\n\r\n");
  // Only one read is made; a status that came in a later piece would be missed, and the test would
  // fail.
  return client.read_some(std::chrono::milliseconds(600));
}

// The raw probe checks what a single read brings, then an ordinary request checks the status, type
// and fields. Neither sends a token.
TEST_F(AgentHttp, HealthAnswersTheProbeInItsFirstReadWithoutAToken) {
  std::string first = probe_bytes(agent_->port());
  EXPECT_NE(first.find("\"status\":\"ok\""), std::string::npos) << first;
  auto reply = http_request(agent_->port(), "GET", "/healthz");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.header("Content-Type"), "application/json");
  auto body = json_of(reply);
  EXPECT_EQ(body["status"], "ok");
  EXPECT_EQ(body["service"], "yaskel_server");
  EXPECT_EQ(body["version"], ORVIK_APP_VERSION);
}

// Tries 14 routes with 4 bad sets of headers, 56 requests in all, and expects the same 403 and
// error text from each.
TEST_F(AgentHttp, EveryOtherRouteNeedsTheToken) {
  struct Route {
    const char* method;
    const char* path;
    const char* body;
  };
  // The bodies are shaped like real requests, so one that got through could leave a run or a
  // changed policy behind. The artifact asked for does not exist, yet the answer must be 403 and
  // not 404: the token is checked first.
  const Route routes[] = {
      {"GET", "/api/evolution", ""},
      {"POST", "/api/plan", R"({"goal":"写周报","detail":""})"},
      {"POST", "/api/kill", ""},
      {"POST", "/api/approval", R"({"approve_all":true})"},
      {"GET", "/api/approvals", ""},
      {"GET", "/api/artifacts", ""},
      {"GET", "/api/artifacts/up-1-1/download", ""},
      {"GET", "/api/policy", ""},
      {"POST", "/api/policy", R"({"mode":"open"})"},
      {"GET", "/api/audit/export", ""},
      {"GET", "/api/replay/runs", ""},
      {"GET", "/api/eval/proof", ""},
      {"GET", "/api/eval/smoke", ""},
      {"GET", "/api/eval/report.docx", ""},
  };
  // No header, a wrong value, the right token with one character more, and an empty value. The
  // longer one would pass a comparison that looked only at the start.
  const Headers refused[] = {
      {},
      {{"X-Local-Token", "0123456789abcdef0123456789abcdee"}},
      {{"X-Local-Token", std::string(kTestToken) + "0"}},
      {{"X-Local-Token", ""}},
  };
  for (const Route& route : routes) {
    for (const Headers& headers : refused) {
      SCOPED_TRACE(std::string(route.method) + " " + route.path + " with " +
                   (headers.empty() ? "no token" : "a wrong token"));
      Headers sent = headers;
      sent.emplace_back("Content-Type", "application/json");
      auto reply = http_request(agent_->port(), route.method, route.path, sent, route.body);
      EXPECT_EQ(reply.status, 403);
      EXPECT_EQ(json_of(reply)["error"], "local token required");
    }
  }
  // Nothing above got through: no run was made, the policy is unchanged.
  EXPECT_EQ(json_of(agent_get(*agent_, "/api/replay/runs"))["count"], 0);
  // One of the refused requests asked for "open", so "guarded" shows that it had no effect.
  EXPECT_EQ(json_of(agent_get(*agent_, "/api/policy"))["mode"], "guarded");
}

// Looks for the top-level fields of seven read routes, then more closely at the evolution kinds
// and the policy.
TEST_F(AgentHttp, TheTokenOpensTheReadRoutes) {
  struct Case {
    const char* path;
    std::vector<const char*> fields;
  };
  const Case cases[] = {
      {"/api/evolution", {"stats", "recent"}},
      {"/api/approvals", {"count", "pending"}},
      {"/api/artifacts", {"items"}},
      {"/api/policy", {"mode", "modes"}},
      {"/api/audit/export", {"exported_at", "events"}},
      {"/api/replay/runs", {"items"}},
      {"/api/eval/proof", {"planner", "runs", "artifacts"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto reply = agent_get(*agent_, c.path);
    EXPECT_EQ(reply.status, 200);
    auto body = json_of(reply);
    for (const char* field : c.fields) EXPECT_TRUE(body.contains(field)) << field;
  }
  auto evolution = json_of(agent_get(*agent_, "/api/evolution"));
  // An ASSERT, because the loop below reads element 0 and needs the list to have one.
  ASSERT_FALSE(evolution["stats"]["kinds"].empty());
  for (const char* field : {"key", "name", "icon", "count"})
    EXPECT_TRUE(evolution["stats"]["kinds"][0].contains(field));
  // Compares the whole object, so an additional field or another order of the modes fails as well.
  EXPECT_EQ(json_of(agent_get(*agent_, "/api/policy")),
            (nlohmann::json{{"mode", "guarded"}, {"modes", {"strict", "guarded", "open"}}}));
}

TEST_F(AgentHttp, GrantsCrossOriginAccessToTheAppAndPreviewOriginsOnly) {
  // Sends what a browser sends ahead of a cross-origin POST with a custom header: OPTIONS naming
  // the method and headers it wants. The token's name is listed but not its value, as a preflight
  // does not carry it.
  auto preflight = [&](const std::string& origin) {
    return http_request(agent_->port(), "OPTIONS", "/api/plan",
                        {{"Origin", origin},
                         {"Access-Control-Request-Method", "POST"},
                         {"Access-Control-Request-Headers", "content-type,x-local-token"}});
  };
  // The first origin is not in the list the fixture passes, so it has to be granted without being
  // set there.
  for (const char* origin : {"orvik://localhost", "http://127.0.0.1:5297"}) {
    SCOPED_TRACE(origin);
    auto granted = preflight(origin);
    EXPECT_EQ(granted.status, 204);
    EXPECT_EQ(granted.header("Access-Control-Allow-Origin"), origin);
    // A missing header becomes an empty string here and fails the check.
    EXPECT_NE(granted.header("Access-Control-Allow-Headers").value_or("").find("X-Local-Token"), std::string::npos);
    auto health = http_request(agent_->port(), "GET", "/healthz", {{"Origin", origin}});
    EXPECT_EQ(health.header("Access-Control-Allow-Origin"), origin);
  }
  // Besides a foreign site these are near misses: another port, the "null" that browsers send for
  // opaque origins, and a host that only begins like the app's, which a prefix match would let in.
  for (const char* origin :
       {"https://evil.example", "http://127.0.0.1:5298", "null", "orvik://localhost.evil.example"}) {
    SCOPED_TRACE(origin);
    auto refused = preflight(origin);
    EXPECT_EQ(refused.status, 403);
    EXPECT_FALSE(refused.header("Access-Control-Allow-Origin"));
    // even with the token, a page of another origin is refused
    auto tokened = agent_get(*agent_, "/api/policy", with_token({{"Origin", origin}}));
    EXPECT_EQ(tokened.status, 403);
    EXPECT_FALSE(tokened.header("Access-Control-Allow-Origin"));
    // Health still answers such a page's request, but without the grant header the browser keeps
    // the reply from its script.
    auto health = http_request(agent_->port(), "GET", "/healthz", {{"Origin", origin}});
    EXPECT_EQ(health.status, 200);
    EXPECT_FALSE(health.header("Access-Control-Allow-Origin"));
  }
}

TEST_F(AgentHttp, RefusesAPageRebound127001UnderAnotherName) {
  RawClient client(agent_->port());
  client.send("GET /api/policy HTTP/1.1\r\nHost: evil.example:8860\r\nX-Local-Token: " + std::string(kTestToken) +
              "\r\n\r\n");
  auto reply = client.read_reply();
  EXPECT_EQ(reply.status, 403);
  EXPECT_EQ(json_of(reply)["error"], "host not allowed");
}

// Pairs each faulty request with its status; the error replies must all be JSON objects with
// "error" and "detail".
TEST_F(AgentHttp, BadRequestsGetJsonErrorsAndTheAgentGoesOn) {
  struct Case {
    const char* name;
    const char* method;
    const char* path;
    std::string body;
    int status;
  };
  const Case cases[] = {
      {"plan body not JSON", "POST", "/api/plan", "{goal:", 400},
      {"plan body not an object", "POST", "/api/plan", "[\"写周报\"]", 400},
      {"plan without goal", "POST", "/api/plan", "{\"detail\":\"\"}", 400},
      {"plan goal not text", "POST", "/api/plan", "{\"goal\":42}", 400},
      {"plan goal blank", "POST", "/api/plan", "{\"goal\":\"  \\u3000 \"}", 400},
      {"plan goal too long", "POST", "/api/plan", "{\"goal\":\"" + std::string(4001, 'a') + "\"}", 400},
      {"plan detail not text", "POST", "/api/plan", "{\"goal\":\"x\",\"detail\":[]}", 400},
      {"body over the limit", "POST", "/api/plan", "{\"goal\":\"" + std::string(70000, 'a') + "\"}", 413},
      {"approval without a choice", "POST", "/api/approval", "{}", 400},
      {"approval of an unknown id", "POST", "/api/approval", "{\"approval_id\":\"apr-x\"}", 404},
      {"policy of an unknown mode", "POST", "/api/policy", "{\"mode\":\"yolo\"}", 400},
      {"unknown artifact", "GET", "/api/artifacts/up-9-9/download", "", 404},
      {"unknown route", "GET", "/api/nothing", "", 404},
      {"wrong method", "DELETE", "/api/policy", "", 405},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The right token goes along, so that a 403 does not hide the status under test.
    auto reply =
        http_request(agent_->port(), c.method, c.path, with_token({{"Content-Type", "application/json"}}), c.body);
    EXPECT_EQ(reply.status, c.status);
    auto body = json_of(reply);
    EXPECT_TRUE(body.is_object() && body.contains("error") && body.contains("detail")) << reply.body;
  }
  // The same process took every case, so an answer now shows that none of them brought it down.
  EXPECT_EQ(http_request(agent_->port(), "GET", "/healthz").status, 200);
  EXPECT_EQ(agent_->wait_exit(std::chrono::milliseconds(0)), -1);  // still running
}

}  // namespace
}  // namespace orvik::test
