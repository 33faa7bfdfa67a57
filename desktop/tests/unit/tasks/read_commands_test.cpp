// capability_catalog, capability_plan_preview, run_detail and run_artifacts
// against a fake command center.
#include <gtest/gtest.h>

#include "backend_fixture.h"

namespace orvik::test {
namespace {

using nlohmann::json;

TEST(CapabilityCommands, CatalogUsesTheCapabilitiesKeyAndAlwaysSendsWorkspace) {
  BackendFixture fx;
  // Two answers are queued for one path and served in order, so the first call sees three bricks
  // and the second sees a string where the array is expected.
  fx.backend.on("/api/v1/capability-catalog", Answer::json(200, {{"bricks", {1, 2, 3}}, {"sourceMode", "live"}}));
  fx.backend.on("/api/v1/capability-catalog", Answer::json(200, {{"bricks", "none"}}));
  EXPECT_TRUE(fx.call("capability_catalog", {{"baseUrl", fx.base()}}).contains("ok"));
  // The extra slashes on the base URL must not reach the request target. The workspace holds a
  // space, an ampersand and non-ASCII text, so it stays one query parameter only if it is encoded:
  // the space becomes a plus and the ampersand %26.
  EXPECT_TRUE(fx.call("capability_catalog", {{"baseUrl", fx.base() + "//"}, {"workspace", "团队 a&b"}}).contains("ok"));
  auto sent = fx.backend.requests();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].method, "GET");
  // A workspace left out by the caller is still sent, as an empty parameter.
  EXPECT_EQ(sent[0].target, "/api/v1/capability-catalog?workspace=");
  EXPECT_EQ(sent[0].header("X-API-Key"), kCapabilitiesKey);
  EXPECT_EQ(sent[0].header("Content-Type"), std::nullopt);
  EXPECT_EQ(sent[1].target, "/api/v1/capability-catalog?workspace=%E5%9B%A2%E9%98%9F+a%26b");
  // A bricks value that is not an array counts as 0, and a missing sourceMode is written as a
  // question mark. Neither turns the call into a failure.
  EXPECT_EQ(fx.audit_summaries(), (std::vector<std::string>{
                                      "api_summary capability_catalog 成功（bricks 3，sourceMode live）",
                                      "api_summary capability_catalog 成功（bricks 0，sourceMode ?）",
                                  }));
}

TEST(CapabilityCommands, PlanPreviewBodyAndChecks) {
  BackendFixture fx;
  // isPreviewOnly is the string "true" on purpose: only a real boolean counts, so the audit line
  // below says false. The two steps give its count of 2.
  fx.backend.on("/api/v1/capability-studio/plan-preview",
                Answer::json(200, {{"isPreviewOnly", "true"}, {"steps", {1, 2}}}));
  json reply = fx.call("capability_plan_preview", {{"baseUrl", fx.base()}, {"goalText", " 写周报\u3000"}});
  EXPECT_TRUE(reply.contains("ok")) << reply;
  ASSERT_EQ(fx.backend.requests().size(), 1u);
  // The goal loses its ASCII space and its ideographic space (U+3000). The watermark the caller
  // left out goes out as an empty string rather than being dropped.
  EXPECT_EQ(fx.backend.requests()[0].body, R"({"catalogWatermark":"","goalText":"写周报"})");
  EXPECT_EQ(fx.audit_summaries(),
            std::vector<std::string>{"api_summary plan_preview 成功（isPreviewOnly false，命中 2 步）"});

  // The next three calls pin the order of the checks: goal text, then key, then origin. This one
  // has a blank goal and no key, and the goal is what gets reported.
  fx.keys = false;
  EXPECT_EQ(fx.call("capability_plan_preview", {{"baseUrl", fx.base()}, {"goalText", "  "}})["err"],
            "ARGS_INVALID: goalText 需 1..4000 字符");
  // The goal is valid now, but the key is missing and the origin is untrusted. The error names the
  // key, so the key is looked up before the origin is judged.
  std::string no_key =
      fx.call("capability_plan_preview", {{"baseUrl", "http://127.0.0.1:1"}, {"goalText", "g"}})["err"];
  EXPECT_NE(no_key.find("capabilities_read"), std::string::npos) << no_key;
  fx.keys = true;
  EXPECT_EQ(fx.call("capability_plan_preview", {{"baseUrl", "http://127.0.0.1:1"}, {"goalText", "g"}})["err"],
            "PERMISSION_DENIED: origin 不在可信白名单");
  EXPECT_EQ(fx.backend.requests().size(), 1u);
  EXPECT_EQ(fx.audit().size(), 1u) << "refusals write nothing";
}

// The parameter is the command name, so each TEST_P below runs once for run_detail and once for
// run_artifacts.
class RunCommands : public ::testing::TestWithParam<const char*> {};

TEST_P(RunCommands, RunKeyIsOneEncodedSegmentAndTenantIsInTheQuery) {
  const std::string command = GetParam();
  const std::string suffix = command == "run_artifacts" ? "/artifacts" : "";
  struct Case {
    std::string run_key;
    std::string segment;
  };
  // The key is trimmed, then encoded so that it cannot leave its path segment. A raw slash would
  // add a segment, a question mark or hash would end the path, and a bare percent sign could be
  // read as an escape. Leading dots are encoded too, and an empty key is let through, leaving
  // nothing between the slashes.
  const Case cases[] = {
      {" r-1 ", "r-1"},
      {"a/b", "a%2Fb"},
      {"a?b", "a%3Fb"},
      {"a#b", "a%23b"},
      {"5%", "5%25"},
      {"a\\b", "a%5Cb"},
      {"运行", "%E8%BF%90%E8%A1%8C"},
      {"..a", "%2E%2Ea"},
      {"", ""},
  };
  for (const Case& c : cases) {
    // A new fixture for each case keeps the count of recorded requests at one.
    BackendFixture fx;
    fx.backend.on("/api/v1/runs/" + c.segment + suffix, Answer::json(200, {{"status", "done"}}));
    // Only the origin of the base URL is used; its own path must not show up in the target. The
    // tenant is encoded as a query value, so "t 1&x" becomes t+1%26x.
    json reply =
        fx.call(command, {{"baseUrl", fx.base() + "/ignored/path"}, {"tenantId", "t 1&x"}, {"runKey", c.run_key}});
    EXPECT_TRUE(reply.contains("ok")) << c.run_key << " " << reply;
    ASSERT_EQ(fx.backend.requests().size(), 1u) << c.run_key;
    const RecordedRequest sent = fx.backend.requests()[0];
    EXPECT_EQ(sent.method, "GET");
    EXPECT_EQ(sent.target, "/api/v1/runs/" + c.segment + suffix + "?tenant_id=t+1%26x") << c.run_key;
    EXPECT_EQ(sent.header("X-API-Key"), kCmdcenterKey);
    EXPECT_EQ(sent.body, "");
  }
  // Keys that are only dots are refused rather than encoded, since URL parsers treat %2E%2E like
  // ".." and would climb out of the runs path. The padded entry shows that trimming comes before
  // this check.
  for (const char* dots : {".", "..", " .. "}) {
    BackendFixture fx;
    std::string err = fx.call(command, {{"baseUrl", fx.base()}, {"tenantId", "t1"}, {"runKey", dots}})["err"];
    EXPECT_EQ(err.rfind("ARGS_INVALID: ", 0), 0u) << dots << " " << err;
    EXPECT_TRUE(fx.backend.requests().empty());
  }
}

// Only 200 is a success for these two commands; even 201 is reported as offline. A 401 is shown
// with the 403 text, and a 302 gets the plain offline message, unlike capability_catalog in the
// last test. No failure leaves an audit line.
TEST_P(RunCommands, StatusTable) {
  const std::string command = GetParam();
  const std::string path = command == "run_artifacts" ? "/api/v1/runs/r/artifacts" : "/api/v1/runs/r";
  const std::pair<int, std::string> cases[] = {
      {401, "PERMISSION_DENIED: HTTP 403（身份缺 scope 或被拒）"},
      {403, "PERMISSION_DENIED: HTTP 403（身份缺 scope 或被拒）"},
      {404, "ARGS_INVALID: run 不存在或跨租户（404）"},
      {302, "OFFLINE: HTTP 302"},
      {201, "OFFLINE: HTTP 201"},
      {500, "OFFLINE: HTTP 500"},
  };
  for (const auto& [status, expected] : cases) {
    BackendFixture fx;
    fx.backend.on(path, Answer::json(status, {{"detail", "x"}}));
    EXPECT_EQ(fx.call(command, {{"baseUrl", fx.base()}, {"tenantId", "t1"}, {"runKey", "r"}})["err"], expected);
    EXPECT_TRUE(fx.audit().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(BothReads, RunCommands, ::testing::Values("run_detail", "run_artifacts"));

// The request path uses the trimmed key, but the audit line keeps the caller's spaces, hence the
// double blanks in the expected text.
TEST(RunCommands, AuditLinesHoldTheRunKeyAsReceived) {
  BackendFixture fx;
  // Each path gets a well-formed answer and then one without the expected fields. run_detail takes
  // its verdict from the nested verdict object, run_artifacts from goal_verdict, and both fall
  // back to 无. An artifacts value that is not an array counts as 0 items.
  fx.backend.on("/api/v1/runs/r-1", Answer::json(200, {{"status", "done"}, {"verdict", {{"verdict", "verified"}}}}));
  fx.backend.on("/api/v1/runs/r-1", Answer::json(200, json::array()));
  fx.backend.on("/api/v1/runs/r-1/artifacts", Answer::json(200, {{"artifacts", {1, 2}}, {"goal_verdict", "pass"}}));
  fx.backend.on("/api/v1/runs/r-1/artifacts", Answer::json(200, {{"artifacts", "x"}}));
  json args = {{"baseUrl", fx.base()}, {"tenantId", "t1"}, {"runKey", " r-1 "}};
  for (const char* command : {"run_detail", "run_detail", "run_artifacts", "run_artifacts"})
    EXPECT_TRUE(fx.call(command, args).contains("ok")) << command;
  EXPECT_EQ(fx.audit_summaries(), (std::vector<std::string>{
                                      "api_summary run_detail  r-1  → status done verdict verified",
                                      "api_summary run_detail  r-1  → status ? verdict 无",
                                      "api_summary run_artifacts  r-1  → 2 项（verdict pass）",
                                      "api_summary run_artifacts  r-1  → 0 项（verdict 无）",
                                  }));
}

TEST(RunCommands, IdentityAndUrlComeBeforeTheTrustGate) {
  BackendFixture fx;
  // A malformed URL has its own error, distinct from the refusal of a well-formed but untrusted
  // origin in the next call.
  EXPECT_EQ(fx.call("run_detail", {{"baseUrl", "nota url"}, {"tenantId", "t1"}, {"runKey", "r"}})["err"],
            "ARGS_INVALID: base_url 非法: relative URL without a base");
  EXPECT_EQ(fx.call("run_detail", {{"baseUrl", "http://127.0.0.1:1"}, {"tenantId", "t1"}, {"runKey", "r"}})["err"],
            "PERMISSION_DENIED: origin 不在可信白名单");
  // The same malformed URL without keys now yields a permission error, which shows that the
  // identity is resolved before the URL is parsed.
  fx.keys = false;
  std::string no_key = fx.call("run_detail", {{"baseUrl", "nota url"}, {"tenantId", "t1"}, {"runKey", "r"}})["err"];
  EXPECT_EQ(no_key.rfind("PERMISSION_DENIED: ", 0), 0u) << no_key;
  EXPECT_TRUE(fx.backend.requests().empty());
  EXPECT_TRUE(fx.audit().empty());
}

// A failure status is answered from the status line: the body that follows
// is never waited for (the runner gives up on a reply long before the 15 s
// limit would end such a read).
TEST(FailureStatuses, DoNotWaitForTheBody) {
  struct Case {
    std::string command;
    std::string path;
    std::string status_line;
    std::string expected;
  };
  // Redirects get a message of their own for the catalog and blueprint commands, whether 302 or
  // 307, while the run command folds 401 into its 403 text.
  const Case cases[] = {
      {"capability_catalog", "/api/v1/capability-catalog", "HTTP/1.1 500 Internal Server Error", "OFFLINE: HTTP 500"},
      {"capability_catalog", "/api/v1/capability-catalog", "HTTP/1.1 302 Found",
       "PERMISSION_DENIED: 服务端要求重定向（宿主禁止跨 origin 转发）"},
      {"run_detail", "/api/v1/runs/r", "HTTP/1.1 401 Unauthorized",
       "PERMISSION_DENIED: HTTP 403（身份缺 scope 或被拒）"},
      {"blueprint_list", "/api/v1/blueprints", "HTTP/1.1 307 Temporary Redirect",
       "PERMISSION_DENIED: 服务端要求重定向（宿主禁止跨 origin 转发）"},
  };
  for (const Case& c : cases) {
    BackendFixture fx;
    // The header promises 1000 bytes, but only the 10 of the opening fragment are sent before the
    // server stalls. A client that read the body before looking at the status would hang here.
    fx.backend.on(c.path, Answer::raw(c.status_line + "\r\nContent-Length: 1000\r\n\r\n{\"detail\":").then_stall());
    json args = {{"baseUrl", fx.base()}, {"tenantId", "t1"}, {"runKey", "r"}};
    EXPECT_EQ(fx.call(c.command, args)["err"], c.expected) << c.command << " " << c.status_line;
    // The error alone would not show that the connection was released, so the server side must
    // also see the client hang up.
    EXPECT_TRUE(fx.backend.wait_hangups(1)) << "the connection is dropped with the body unread";
  }
}

}  // namespace
}  // namespace orvik::test
