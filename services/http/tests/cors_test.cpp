/*
 * Checks cross-origin grants over local connections to a server whose policy lists two origins and
 * two request headers. Preflights run from a table, plain requests check that a grant follows the
 * asking origin, and raw clients check refusals made before a body arrives.
 */
#include "http/cors.h"

#include <gtest/gtest.h>

#include "http/server.h"
#include "support/raw_client.h"

namespace orvik::http {
namespace {

using test::Headers;
using test::http_request;

// Options other than the policy keep their defaults, so each test's server listens on an ephemeral
// port, read through port().
class CorsServer : public ::testing::Test {
 protected:
  CorsServer() : server_(routes(), options()) {}

  static Router routes() {
    Router router;
    router.route(Method::get, "/api/policy", [](const Request&) { return Reply::json(200, {{"mode", "guarded"}}); });
    router.route(Method::post, "/api/policy", [](const Request&) { return Reply::json(200, {{"mode", "open"}}); });
    return router;
  }
  static ServerOptions options() {
    ServerOptions options;
    options.cors = CorsPolicy({"orvik://localhost", "http://127.0.0.1:5297"}, {"X-Local-Token", "Content-Type"});
    return options;
  }

  Server server_;
};

TEST_F(CorsServer, AnswersPreflightsForGrantedOriginsOnly) {
  struct Case {
    const char* name;
    Headers headers;
    const char* path;
    int status;
  };
  // The first case names its headers in lower case and in the opposite order to the policy, so
  // neither may matter.
  const Case cases[] = {
      {"app origin, token header",
       {{"Origin", "orvik://localhost"},
        {"Access-Control-Request-Method", "POST"},
        {"Access-Control-Request-Headers", "content-type,x-local-token"}},
       "/api/policy",
       204},
      {"preview origin",
       {{"Origin", "http://127.0.0.1:5297"}, {"Access-Control-Request-Method", "GET"}},
       "/api/policy",
       204},
      {"hostile origin",
       {{"Origin", "https://evil.example"}, {"Access-Control-Request-Method", "GET"}},
       "/api/policy",
       403},
      {"look-alike origin",
       {{"Origin", "orvik://localhost.evil"}, {"Access-Control-Request-Method", "GET"}},
       "/api/policy",
       403},
      {"other port",
       {{"Origin", "http://127.0.0.1:5298"}, {"Access-Control-Request-Method", "GET"}},
       "/api/policy",
       403},
      {"opaque origin", {{"Origin", "null"}, {"Access-Control-Request-Method", "GET"}}, "/api/policy", 403},
      {"unrouted method",
       {{"Origin", "orvik://localhost"}, {"Access-Control-Request-Method", "DELETE"}},
       "/api/policy",
       403},
      {"unknown header",
       {{"Origin", "orvik://localhost"},
        {"Access-Control-Request-Method", "GET"},
        {"Access-Control-Request-Headers", "x-other"}},
       "/api/policy",
       403},
      {"unknown path", {{"Origin", "orvik://localhost"}, {"Access-Control-Request-Method", "GET"}}, "/api/none", 404},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto reply = http_request(server_.port(), "OPTIONS", c.path, c.headers);
    EXPECT_EQ(reply.status, c.status);
    if (c.status == 204) {
      // Origin must stay first in the headers of a 204 case, as the expected value is taken from
      // index 0.
      EXPECT_EQ(reply.header("Access-Control-Allow-Origin"), c.headers[0].second);
      // Both routed methods are expected, even for the preview case, which asks for GET alone.
      EXPECT_EQ(reply.header("Access-Control-Allow-Methods"), "GET, POST");
      EXPECT_EQ(reply.header("Access-Control-Allow-Headers"), "X-Local-Token, Content-Type");
      EXPECT_EQ(reply.header("Vary"), "Origin");
    } else {
      EXPECT_FALSE(reply.header("Access-Control-Allow-Origin"));
      EXPECT_NE(reply.body.find("\"error\""), std::string::npos);
    }
  }
}

TEST_F(CorsServer, GrantsRepliesToTheOriginThatAsked) {
  auto granted = http_request(server_.port(), "GET", "/api/policy", {{"Origin", "orvik://localhost"}});
  EXPECT_EQ(granted.header("Access-Control-Allow-Origin"), "orvik://localhost");
  // Vary keeps a cache from serving one origin's grant to another.
  EXPECT_EQ(granted.header("Vary"), "Origin");
  auto hostile = http_request(server_.port(), "GET", "/api/policy", {{"Origin", "https://evil.example"}});
  EXPECT_EQ(hostile.status, 200);  // the route decides; the browser keeps the body from the page
  EXPECT_FALSE(hostile.header("Access-Control-Allow-Origin"));
  auto error = http_request(server_.port(), "GET", "/api/none", {{"Origin", "orvik://localhost"}});
  EXPECT_EQ(error.status, 404);
  EXPECT_EQ(error.header("Access-Control-Allow-Origin"), "orvik://localhost");  // so the page can read why
}

// The first request leaves a granted origin on a connection that stays open; the second names
// another origin and must not inherit that grant.
TEST_F(CorsServer, ARefusedRequestIsGrantedByItsOwnOriginNotAnEarlierOnes) {
  test::RawClient client(server_.port());
  client.send_request("GET", "/api/policy", {{"Origin", "orvik://localhost"}});
  EXPECT_EQ(client.read_reply().header("Access-Control-Allow-Origin"), "orvik://localhost");
  // 2000000 is over the default limit of 1 << 20 = 1048576, so the announced length alone brings
  // the 413; no body is sent.
  client.send(
      "POST /api/policy HTTP/1.1\r\nHost: x\r\nOrigin: https://evil.example\r\nContent-Length: 2000000\r\n\r\n");
  auto refused = client.read_reply();
  EXPECT_EQ(refused.status, 413);
  EXPECT_FALSE(refused.header("Access-Control-Allow-Origin"));
  // A new connection is needed because a refusal ends the old one; here the same 413 must carry
  // the grant.
  test::RawClient other(server_.port());
  other.send("POST /api/policy HTTP/1.1\r\nHost: x\r\nOrigin: orvik://localhost\r\nContent-Length: 2000000\r\n\r\n");
  auto own = other.read_reply();
  EXPECT_EQ(own.status, 413);
  EXPECT_EQ(own.header("Access-Control-Allow-Origin"), "orvik://localhost");
}

}  // namespace
}  // namespace orvik::http
