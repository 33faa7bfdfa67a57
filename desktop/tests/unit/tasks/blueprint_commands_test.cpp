// The five blueprint commands against a fake command center.
#include <gtest/gtest.h>

#include "backend_fixture.h"

namespace orvik::test {
namespace {

using nlohmann::json;

// The z_extra object is a key beyond the usual ones, with b given before a, so a test can see that
// unknown content is kept and how it is ordered.
json document() {
  return {{"schema", "orvik.blueprint.v1"},
          {"goal", "周报"},
          {"capabilities", {"office.summary"}},
          {"z_extra", {{"b", 1}, {"a", 2}}}};
}

// The arguments carry blanks and reserved characters to show where they are trimmed and escaped.
// The four calls share one backend and one audit file, so their requests and audit lines are
// compared in call order.
TEST(BlueprintCommands, RequestsReachTheirPathsWithTenantAndSubject) {
  BackendFixture fx;
  fx.backend.on("/api/v1/blueprints/grants", Answer::json(200, {{"count", 2}}));
  fx.backend.on("/api/v1/blueprints", Answer::json(200, {{"count", -1}}));
  // The slash and the question mark in the id must be escaped as %2F and %3F; left as they are,
  // they would add a path segment and start the query.
  fx.backend.on("/api/v1/blueprints/bp%2F1%3Fx", Answer::json(200, {{"revision", 7}}));
  // A null prepared_id is still a success; the audit line then shows a question mark in its place.
  fx.backend.on("/api/v1/blueprints/bp-2/prepare", Answer::json(200, {{"prepared_id", nullptr}, {"plan_id", "p"}}));
  const std::string base = fx.base();
  EXPECT_TRUE(fx.call("blueprint_grants", {{"baseUrl", base}, {"tenantId", " t1 "}}).contains("ok"));
  EXPECT_TRUE(fx.call("blueprint_list", {{"baseUrl", base}, {"tenantId", "t1"}}).contains("ok"));
  EXPECT_TRUE(
      fx.call("blueprint_get", {{"baseUrl", base}, {"tenantId", "t1"}, {"blueprintId", " bp/1?x "}}).contains("ok"));
  EXPECT_TRUE(
      fx.call("blueprint_prepare", {{"baseUrl", base}, {"tenantId", "t1"}, {"blueprintId", "bp-2"}}).contains("ok"));

  auto sent = fx.backend.requests();
  ASSERT_EQ(sent.size(), 4u);
  // The subject is not among the arguments: subj-1 comes from the profile of t1 in the fixture's
  // state file.
  const std::string query = "?tenant_id=t1&subject_id=subj-1";
  const std::pair<std::string, std::string> expected[] = {
      {"GET", "/api/v1/blueprints/grants" + query},
      {"GET", "/api/v1/blueprints" + query},
      {"GET", "/api/v1/blueprints/bp%2F1%3Fx" + query},
      {"POST", "/api/v1/blueprints/bp-2/prepare" + query},
  };
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(sent[i].method, expected[i].first);
    EXPECT_EQ(sent[i].target, expected[i].second);
    EXPECT_EQ(sent[i].header("X-API-Key"), kCmdcenterKey);
    EXPECT_EQ(sent[i].body, "");
  }
  // A POST without a body may leave Content-Length out or send 0; both are accepted.
  EXPECT_EQ(sent[3].header("Content-Length").value_or("0"), "0");
  // The audit lines have the trimmed id unescaped, as bp/1?x, and repeat the backend's count as it
  // came, even -1.
  EXPECT_EQ(fx.audit_summaries(),
            (std::vector<std::string>{
                "api_summary blueprint_grants（租户 t1）→ 2 项可用授权",
                "api_summary blueprint_list（租户 t1）→ -1 项",
                "api_summary blueprint_get bp/1?x（租户 t1）→ 修订 7",
                "authz blueprint_prepare bp-2（租户 t1·主体 subj-1）→ prepared_id ?（零执行零扣费）",
            }));
}

TEST(BlueprintCommands, SaveSendsThePayloadUnchangedInTheBody) {
  BackendFixture fx;
  // The answer has no revision, which the audit line below reports as 0.
  fx.backend.on("/api/v1/blueprints", Answer::json(200, {{"blueprint_id", "bp-9"}}));
  EXPECT_TRUE(
      fx.call("blueprint_save", {{"baseUrl", fx.base()}, {"tenantId", " t1"}, {"payload", document()}}).contains("ok"));
  ASSERT_EQ(fx.backend.requests().size(), 1u);
  const RecordedRequest sent = fx.backend.requests()[0];
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.target, "/api/v1/blueprints");
  EXPECT_EQ(sent.header("Content-Type"), "application/json");
  // Content is kept, z_extra included, but nlohmann's objects sort their keys at every level: a
  // now precedes b, and payload comes before subject_id and tenant_id.
  EXPECT_EQ(
      sent.body,
      R"({"payload":{"capabilities":["office.summary"],"goal":"周报","schema":"orvik.blueprint.v1","z_extra":{"a":2,"b":1}},)"
      R"("subject_id":"subj-1","tenant_id":"t1"})");
  EXPECT_EQ(fx.audit_summaries(),
            std::vector<std::string>{"authz blueprint_save（租户 t1·主体 subj-1）→ bp-9 修订 0（零执行）"});
}

TEST(BlueprintCommands, StatusTableWithDetail) {
  const std::string detail250(250, 'd');
  struct Case {
    Answer answer;
    std::string expected;
  };
  // The 250-character detail is cut to 200. A detail that is not a string is left out, as is that
  // of a 429. Only 200 counts as success, so a 201 with a valid body is an error, and the redirect
  // is reported instead of followed.
  std::vector<Case> cases = {
      {Answer::json(404, {{"detail", detail250}}), "ARGS_INVALID: 蓝图不存在或跨租户（404）：" + std::string(200, 'd')},
      {Answer::reply(409), "CONFLICT: 修订并发冲突（409，重新拉取最新修订再改）"},
      {Answer::json(422, {{"detail", {"a"}}}), "REJECTED: 服务端拒绝（422）"},
      {Answer::json(403, {{"detail", "无权"}}),
       "PERMISSION_DENIED: HTTP 403（身份缺 cmdcenter scope 或未绑定该租户主体）：无权"},
      {Answer::json(401, json::object()), "PERMISSION_DENIED: HTTP 401（身份缺 cmdcenter scope 或未绑定该租户主体）"},
      {Answer::json(429, {{"detail", "slow"}}), "OFFLINE: HTTP 429"},
      {Answer::json(201, {{"blueprint_id", "x"}}), "OFFLINE: HTTP 201"},
      {Answer::reply(302, "{\"detail\":\"x\"}", {{"Location", "https://x.example/"}}),
       "PERMISSION_DENIED: 服务端要求重定向（宿主禁止跨 origin 转发）"},
      {Answer::reply(200, "<html>"), "RUNTIME: "},
  };
  // A new fixture per case keeps the answers and the audit file apart, so the check for an empty
  // audit speaks for this case alone.
  for (auto& c : cases) {
    BackendFixture fx;
    fx.backend.on("/api/v1/blueprints", c.answer);
    std::string err =
        fx.call("blueprint_save", {{"baseUrl", fx.base()}, {"tenantId", "t1"}, {"payload", document()}})["err"];
    // Only the prefix is compared for a 200 whose body is not JSON; the text after it is left
    // open.
    if (c.expected == "RUNTIME: ") {
      EXPECT_EQ(err.rfind(c.expected, 0), 0u) << err;
    } else {
      EXPECT_EQ(err, c.expected);
    }
    EXPECT_TRUE(fx.audit().empty()) << c.expected;
  }
}

TEST(BlueprintCommands, RefusalsBeforeAnythingIsSent) {
  BackendFixture fx;
  std::string tenant_66;
  // 22 characters of 3 bytes each make 66 bytes. Being refused at a limit of 64 shows that the
  // length is counted in bytes.
  for (int i = 0; i < 22; ++i) tenant_66 += "中";
  const std::string base = fx.base();
  struct Case {
    std::string command;
    json args;
    std::string expected;
  };
  // The first case has both a base other than the backend's and a blank tenant, and the reply
  // names the tenant, so that check comes first. For blueprint_get the 66-byte tenant gets as far
  // as the profile lookup and fails there. The ideographic space is trimmed like a blank, leaving
  // an empty id.
  const Case cases[] = {
      {"blueprint_list",
       {{"baseUrl", "http://127.0.0.1:1"}, {"tenantId", " "}},
       "ARGS_INVALID: tenantId 需 1..64 字符"},
      {"blueprint_grants", {{"baseUrl", base}, {"tenantId", tenant_66}}, "ARGS_INVALID: tenantId 需 1..64 字符"},
      {"blueprint_get",
       {{"baseUrl", base}, {"tenantId", tenant_66}, {"blueprintId", "b"}},
       "PERMISSION_DENIED: state 无租户 " + tenant_66 + " 的可信执行 profile（A-I7 profiles）——拒绝执行，不猜测"},
      {"blueprint_get",
       {{"baseUrl", base}, {"tenantId", "t1"}, {"blueprintId", std::string(129, 'b')}},
       "ARGS_INVALID: blueprintId 需 1..128 字符"},
      {"blueprint_prepare",
       {{"baseUrl", base}, {"tenantId", "t1"}, {"blueprintId", "\u3000"}},
       "ARGS_INVALID: blueprintId 需 1..128 字符"},
      {"blueprint_save",
       {{"baseUrl", base}, {"tenantId", "t1"}, {"payload", json::array()}},
       "ARGS_INVALID: payload 需对象"},
      {"blueprint_list",
       {{"baseUrl", base}, {"tenantId", "dup"}},
       "PERMISSION_DENIED: 租户 dup 匹配到 2 个 profile（多义）——拒绝执行，需 A 修正 state"},
  };
  for (const Case& c : cases) EXPECT_EQ(fx.call(c.command, c.args)["err"], c.expected) << c.command << " " << c.args;
  // Both pass the length rule, but as path segments they mean the current and the parent
  // directory, so the request would go to another path.
  for (const char* dots : {".", ".."}) {
    std::string err = fx.call("blueprint_get", {{"baseUrl", base}, {"tenantId", "t1"}, {"blueprintId", dots}})["err"];
    EXPECT_EQ(err.rfind("ARGS_INVALID: ", 0), 0u) << err;
  }
  // The cases share one fixture, so these two checks cover all of them at once.
  EXPECT_TRUE(fx.backend.requests().empty());
  EXPECT_TRUE(fx.audit().empty());
}

TEST(BlueprintCommands, UntrustedBaseIsAuditedWithoutCredentialsOrQuery) {
  BackendFixture fx;
  EXPECT_EQ(fx.call("blueprint_list",
                    {{"baseUrl", "https://user:pw@evil.example/x?key=secret#f"}, {"tenantId", "t1"}})["err"],
            "PERMISSION_DENIED: origin 不在可信白名单");
  // Unlike the refusals in the test before, this one leaves an audit line. Scheme, host and path
  // are kept; user, password, query and fragment are dropped.
  EXPECT_EQ(fx.audit_summaries(),
            std::vector<std::string>{"authz blueprint 链 origin 被拒绝（零请求）: https://evil.example/x"});
  EXPECT_TRUE(fx.backend.requests().empty());
}

}  // namespace
}  // namespace orvik::test
