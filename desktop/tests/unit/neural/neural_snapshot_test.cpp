// neural_get_snapshot through orvik-cmd against the loopback backend.
#include <gtest/gtest.h>

#include "support/loopback_env.h"

namespace orvik::test {
namespace {

using nlohmann::json;

// Both tests drive the neural_get_snapshot command against a loopback backend and judge three
// results together: the command's reply, the audit lines and the requests the backend received.
// The first walks a table of backend answers and fixes how status and body turn into a reply and a
// log line. The second covers refusals, where the backend must see no request. A new LoopbackEnv
// is built for each case, so requests and audit lines never carry over from one case to the next.
const std::string kPath = "/api/v1/neural/snapshot";

// The base URL comes from the environment passed in, so that environment must exist before the
// request is built.
json snapshot_request(const LoopbackEnv& env, const std::string& tenant = "t1") {
  return request("neural_get_snapshot", {{"baseUrl", env.backend.base_url()}, {"tenantId", tenant}});
}

// In this table a reply is "ok" just for status 200 with a body that parses. 401 and 403 become
// PERMISSION_DENIED with an authz line, while other statuses, even 201 and 204, become OFFLINE
// with an error line.
TEST(NeuralSnapshot, StatusTableWithItsAuditLines) {
  json nodes = json::array();
  // 37 entries keep the audited count distinct from the three top-level keys of that body.
  for (int i = 0; i < 37; ++i) nodes.push_back({{"id", i}});
  struct Case {
    const char* label;
    Answer answer;
    json reply;  // {"ok": ...} or {"err": ...}; an "err" of "RUNTIME: " matches by prefix
    // An empty list means the command must log nothing, as for unparsable bodies and the redirect.
    AuditLines audit;
  };
  // The node count is the length of a "nodes" array and 0 when it is null or an object. The cut
  // answer announces 50 bytes but sends 9, so the body ends early.
  const std::vector<Case> cases = {
      {"37 nodes, keys sorted",
       Answer::json(200, {{"z", 1}, {"nodes", nodes}, {"a", 2}}),
       {{"ok", {{"a", 2}, {"nodes", nodes}, {"z", 1}}}},
       {{"api_summary", "neural_get_snapshot 成功（节点 37）"}}},
      {"empty array",
       Answer::json(200, json::array()),
       {{"ok", json::array()}},
       {{"api_summary", "neural_get_snapshot 成功（节点 0）"}}},
      {"nodes null",
       Answer::json(200, {{"nodes", nullptr}}),
       {{"ok", {{"nodes", nullptr}}}},
       {{"api_summary", "neural_get_snapshot 成功（节点 0）"}}},
      {"nodes object",
       Answer::json(200, {{"nodes", {{"a", 1}}}}),
       {{"ok", {{"nodes", {{"a", 1}}}}}},
       {{"api_summary", "neural_get_snapshot 成功（节点 0）"}}},
      {"not JSON", Answer::reply(200, "<html>"), {{"err", "RUNTIME: "}}, {}},
      {"cut mid-body",
       Answer::raw("HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n{\"nodes\":"),
       {{"err", "RUNTIME: "}},
       {}},
      {"redirect",
       Answer::reply(302, "", {{"Location", "https://elsewhere.example/"}}),
       {{"err", "PERMISSION_DENIED: 服务端要求重定向（宿主禁止跨 origin 转发）"}},
       {}},
      {"401",
       Answer::reply(401),
       {{"err", "PERMISSION_DENIED: HTTP 401"}},
       {{"authz", "neural_get_snapshot 鉴权失败（401/403）"}}},
      {"403",
       Answer::reply(403),
       {{"err", "PERMISSION_DENIED: HTTP 403"}},
       {{"authz", "neural_get_snapshot 鉴权失败（401/403）"}}},
      {"201",
       Answer::json(201, json::object()),
       {{"err", "OFFLINE: HTTP 201"}},
       {{"error", "neural_get_snapshot 失败 HTTP 201（前端将有界退避重试）"}}},
      {"204",
       Answer::reply(204),
       {{"err", "OFFLINE: HTTP 204"}},
       {{"error", "neural_get_snapshot 失败 HTTP 204（前端将有界退避重试）"}}},
      {"404",
       Answer::reply(404),
       {{"err", "OFFLINE: HTTP 404"}},
       {{"error", "neural_get_snapshot 失败 HTTP 404（前端将有界退避重试）"}}},
      {"500",
       Answer::reply(500),
       {{"err", "OFFLINE: HTTP 500"}},
       {{"error", "neural_get_snapshot 失败 HTTP 500（前端将有界退避重试）"}}},
  };
  for (const auto& c : cases) {
    LoopbackEnv env;
    env.backend.on(kPath, c.answer);
    auto replies = run_cmd({snapshot_request(env, " t 1&x ")}, env.options()).replies();
    ASSERT_EQ(replies.size(), 1u) << c.label;
    // rfind with position 0 is a starts-with test; the text after this prefix is left open, while
    // other replies must match whole.
    if (c.reply.contains("err") && c.reply["err"] == "RUNTIME: ") {
      EXPECT_EQ(replies[0].value("err", "").rfind("RUNTIME: ", 0), 0u) << c.label << replies[0];
    } else {
      EXPECT_EQ(replies[0], c.reply) << c.label;
    }
    EXPECT_EQ(env.audit(), c.audit) << c.label;
    auto sent = env.backend.requests();
    // Exactly one request also means that the 302 is not followed and error statuses are not
    // retried by the command itself.
    ASSERT_EQ(sent.size(), 1u) << c.label;
    EXPECT_EQ(sent[0].method, "GET");
    // The untrimmed tenant travels, form-encoded.
    EXPECT_EQ(sent[0].target, kPath + "?tenant_id=+t+1%26x+") << c.label;
    EXPECT_EQ(sent[0].header("X-API-Key"), kTestKey);
    EXPECT_FALSE(sent[0].header("Accept")) << c.label;
  }
}

// The first case is wrong in both tenant and origin and must get ARGS_INVALID, which fixes that
// the tenant is checked before the origin.
TEST(NeuralSnapshot, RefusalsSendNothing) {
  struct Case {
    const char* label;
    std::string base;  // "{base}" is the trusted backend
    std::string tenant;
    bool with_key;
    std::string error;  // the reply's text starts with it
    AuditLines audit;
  };
  // The blank tenant includes U+3000, so trimming covers more than ASCII spaces. The audited
  // origin loses "user:pw@" and "?token=abc" but keeps the path "/x".
  const std::vector<Case> cases = {
      {"blank tenant, even untrusted",
       "https://untrusted.example",
       " \u3000\t",
       true,
       "ARGS_INVALID: tenant_id 必填",
       {}},
      {"untrusted, audited up to ?",
       "https://user:pw@untrusted.example/x?token=abc",
       "t1",
       true,
       "PERMISSION_DENIED: origin 不在可信白名单",
       {{"authz", "neural_get_snapshot origin 被拒绝: https://untrusted.example/x"}}},
      {"no key", "{base}", "t1", false, "PERMISSION_DENIED: 未配置 cmdcenter", {}},
  };
  for (const auto& c : cases) {
    LoopbackEnv env;
    env.backend.on(kPath, Answer::json(200, json::object()));
    // The table is built before any backend exists, so the placeholder is resolved here.
    std::string base = c.base == "{base}" ? env.backend.base_url() : c.base;
    auto replies =
        run_cmd({request("neural_get_snapshot", {{"baseUrl", base}, {"tenantId", c.tenant}})}, env.options(c.with_key))
            .replies();
    ASSERT_EQ(replies.size(), 1u) << c.label;
    EXPECT_EQ(replies[0].value("err", "").rfind(c.error, 0), 0u) << c.label << replies[0];
    EXPECT_EQ(env.audit(), c.audit) << c.label;
    EXPECT_TRUE(env.backend.requests().empty()) << c.label;
  }
}

}  // namespace
}  // namespace orvik::test
