// interview_api and cao_api through orvik-cmd against the loopback backend:
// what is sent, each row of both status tables with its audit line, and the
// reply values.
#include <gtest/gtest.h>

#include "unit/interview/interview_env.h"

namespace orvik::test {
namespace {

using nlohmann::json;

// Expected for a redirect from either proxy. It holds neither the reply's body nor its Location.
const std::string kRedirect = "PERMISSION_DENIED: 服务端要求重定向（宿主禁止跨 origin 转发）";

// One reply of the service and all that must follow from it. An empty audit list is a check too:
// the row must leave no line.
struct Row {
  Answer answer;
  json result;                                             // {"ok": value} or {"err": text}
  std::vector<std::pair<std::string, std::string>> audit;  // (kind, summary after the method and path)
};

// Each row answers its own path, so the rows run in one session and in order.
void check_rows(const std::string& cmd, const std::string& root, const std::vector<Row>& rows) {
  InterviewEnv env;
  // Row 3 of the interview table, for example, is answered at /api/v1/interview/row3. All answers
  // are registered before the runner starts.
  for (std::size_t i = 0; i < rows.size(); ++i) env.backend.on(root + "/row" + std::to_string(i), rows[i].answer);
  AuditLines expected;
  {
    // The block ends the session before the audit is read below.
    auto session = env.session();
    for (std::size_t i = 0; i < rows.size(); ++i) {
      std::string path = "/row" + std::to_string(i);
      // The method is sent as "get" while the audit text below expects GET, so each row also
      // checks that the command upper-cases it.
      EXPECT_EQ(session->call(request(cmd, {{"method", "get"}, {"path", path}})), rows[i].result)
          << cmd << " row " << i;
      // Built in the order of the calls and compared as one list, so a line that is missing, extra
      // or out of order fails the table.
      for (const auto& [kind, text] : rows[i].audit) expected.emplace_back(kind, cmd + " GET " + path + text);
    }
  }
  EXPECT_EQ(env.command_audit(), expected) << cmd;
}

const std::string kLongText = [] {
  std::string text;
  for (int i = 0; i < 30; ++i) text += "line " + std::to_string(i % 10) + "\r\n";  // 300 characters
  return text;
}();
// The expected preview of the text above: line breaks are removed first and the cut comes after.
// Each round leaves 6 characters, 180 in all, and 160 remain: 26 full rounds make 156, and the
// last 4 are "line".
const std::string kLongPreview = [] {
  std::string text;
  for (int i = 0; i < 30; ++i) text += "line " + std::to_string(i % 10);
  return text.substr(0, 160);
}();

// A body that is JSON comes back as its value, and other text as a string, with invalid bytes
// replaced by U+FFFD. An empty or blank body becomes an empty object, and the ideographic space
// U+3000 counts as blank.
TEST(ProxyCommands, InterviewStatusTable) {
  // In the error rows a JSON string is shown without its quotes and an object with its keys
  // sorted. 429 has a fixed text that ignores the body. 404 is audited as an ordinary summary and
  // 401 and 403 as authorization failures, while 302, 400, 409 and 429 leave no line. 418 has no
  // row of its own and ends up as OFFLINE, like 500.
  check_rows("interview_api", "/api/v1/interview",
             {
                 {Answer::json(200, {{"z", 1}, {"a", {{"y", true}, {"b", nullptr}}}}),
                  {{"ok", {{"a", {{"b", nullptr}, {"y", true}}}, {"z", 1}}}},
                  {{"api_summary", " → 200"}}},
                 {Answer::reply(201, "ok"), {{"ok", "ok"}}, {{"api_summary", " → 201"}}},
                 {Answer::reply(204), {{"ok", json::object()}}, {{"api_summary", " → 204"}}},
                 {Answer::reply(200, " \r\n\t\u3000"), {{"ok", json::object()}}, {{"api_summary", " → 200"}}},
                 {Answer::reply(200, "[1, 2] "), {{"ok", {1, 2}}}, {{"api_summary", " → 200"}}},
                 {Answer::reply(200, "\xFF{"), {{"ok", "\uFFFD{"}}, {{"api_summary", " → 200"}}},
                 {Answer::reply(302, "never read", {{"Location", "http://elsewhere/"}}), {{"err", kRedirect}}, {}},
                 {Answer::json(400, {{"detail", "缺少 session_id"}}),
                  {{"err", "ARGS_INVALID: HTTP 400 {\"detail\":\"缺少 session_id\"}"}},
                  {}},
                 {Answer::reply(401, "no key"),
                  {{"err", "PERMISSION_DENIED: HTTP 401 no key"}},
                  {{"authz", " → 鉴权失败 HTTP 401"}}},
                 {Answer::reply(403), {{"err", "PERMISSION_DENIED: HTTP 403 {}"}}, {{"authz", " → 鉴权失败 HTTP 403"}}},
                 {Answer::json(404, {{"z", 1}, {"a", 2}}),
                  {{"err", "NOT_FOUND: {\"a\":2,\"z\":1}"}},
                  {{"api_summary", " → 404"}}},
                 {Answer::reply(409, "\"revision moved\""), {{"err", "CONFLICT: revision moved"}}, {}},
                 {Answer::reply(429, "slow down"), {{"err", "RATE_LIMITED: 请求超限，请稍后再试"}}, {}},
                 {Answer::reply(500, kLongText),
                  {{"err", "OFFLINE: HTTP 500 " + kLongPreview}},
                  {{"error", " 失败 HTTP 500"}}},
                 {Answer::reply(418), {{"err", "OFFLINE: HTTP 418 {}"}}, {{"error", " 失败 HTTP 418"}}},
             });
}

// The task board has no 400 and 409 rows: they are offline like any other.
TEST(ProxyCommands, TaskBoardStatusTable) {
  // The 400 and 409 rows also differ in the audit: here they leave an error line, where
  // interview_api leaves none. The redirect, 401, 403, 404 and 429 rows are treated as they are
  // there.
  check_rows(
      "cao_api", "/api/v1/cao",
      {
          {Answer::json(200, {{"projects", json::array()}}),
           {{"ok", {{"projects", json::array()}}}},
           {{"api_summary", " → 200"}}},
          {Answer::reply(204), {{"ok", json::object()}}, {{"api_summary", " → 204"}}},
          {Answer::reply(301, "", {{"Location", "/x"}}), {{"err", kRedirect}}, {}},
          {Answer::reply(400, "bad"), {{"err", "OFFLINE: HTTP 400 bad"}}, {{"error", " 失败 HTTP 400"}}},
          {Answer::reply(401), {{"err", "PERMISSION_DENIED: HTTP 401 {}"}}, {{"authz", " → 鉴权失败 HTTP 401"}}},
          {Answer::reply(403, "x"), {{"err", "PERMISSION_DENIED: HTTP 403 x"}}, {{"authz", " → 鉴权失败 HTTP 403"}}},
          {Answer::reply(404, "gone"), {{"err", "NOT_FOUND: gone"}}, {{"api_summary", " → 404"}}},
          {Answer::json(409, {{"detail", "busy"}}),
           {{"err", "OFFLINE: HTTP 409 {\"detail\":\"busy\"}"}},
           {{"error", " 失败 HTTP 409"}}},
          {Answer::reply(429), {{"err", "RATE_LIMITED: 请求超限，请稍后再试"}}, {}},
          {Answer::reply(503, "维护中"), {{"err", "OFFLINE: HTTP 503 维护中"}}, {{"error", " 失败 HTTP 503"}}},
      });
}

// A reply body that breaks off is a local failure, whatever the status, and
// is not audited.
TEST(ProxyCommands, BodyThatBreaksOffIsRuntime) {
  InterviewEnv env;
  // Each reply promises 50 bytes and sends 5 or 2. Read in full, the 404 and the 500 would have
  // been NOT_FOUND and OFFLINE, so the broken body takes precedence over the status.
  env.backend.on("/api/v1/interview/ok", Answer::raw("HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n{\"a\":"));
  env.backend.on("/api/v1/interview/gone", Answer::raw("HTTP/1.1 404 Not Found\r\nContent-Length: 50\r\n\r\nab"));
  env.backend.on("/api/v1/cao/projects", Answer::raw("HTTP/1.1 500 Oops\r\nContent-Length: 50\r\n\r\nab"));
  {
    auto session = env.session();
    // The calls in the braces run from left to right. A reply without "err" yields the empty
    // default and fails the prefix check.
    for (const auto& reply : {session->call(request("interview_api", {{"method", "GET"}, {"path", "/ok"}})),
                              session->call(request("interview_api", {{"method", "GET"}, {"path", "/gone"}})),
                              session->call(request("cao_api", {{"path", "/projects"}}))})
      EXPECT_TRUE(reply.value("err", "").starts_with("RUNTIME: ")) << reply;
  }
  EXPECT_EQ(env.command_audit(), AuditLines{});
}

TEST(ProxyCommands, WhatIsSent) {
  InterviewEnv env;
  // Answers are registered by path alone: this one also serves the request that carries a query.
  env.backend.on("/api/v1/interview/session", Answer::json(200, json::object()));
  env.backend.on("/api/v1/interview/s1", Answer::json(200, json::object()));
  env.backend.on("/api/v1/interview/", Answer::json(200, json::object()));
  env.backend.on("/api/v1/cao/projects", Answer::json(200, json::object()));
  env.backend.on("/api/v1/cao/projects/cao_0123456789/resume", Answer::json(200, json::object()));
  env.backend.on("/api/v1/cao/projects/cao_0123456789/workers", Answer::json(200, json::object()));
  env.backend.on("/api/v1/cao/projects/cao_0123456789/members/07/voice", Answer::json(200, json::object()));
  struct Case {
    std::string cmd;
    json args;
    std::string method;
    std::string target;
    // Kept apart from "{}", which is a body that must really be sent.
    std::optional<std::string> body;  // nothing: no body and no content type
  };
  // interview_api sends a body with any method, even GET, and treats null as no body. cao_api uses
  // GET when no method is given, drops a body given with it, and sends "{}" for a write that has
  // none. Methods are trimmed and upper-cased, so " get\t" goes out as GET, while the query passes
  // unchanged with its %20. A body may be any JSON value for cao_api, here the string "v".
  const std::vector<Case> cases = {
      {"interview_api",
       {{"method", " get\t"}, {"path", "/session?x=1&y=%20"}},
       "GET",
       "/api/v1/interview/session?x=1&y=%20",
       std::nullopt},
      {"interview_api",
       {{"method", "GET"}, {"path", "/session"}, {"body", {{"b", 2}, {"a", 1}}}},
       "GET",
       "/api/v1/interview/session",
       R"({"a":1,"b":2})"},
      {"interview_api",
       {{"method", "POST"}, {"path", "/session"}, {"body", nullptr}},
       "POST",
       "/api/v1/interview/session",
       std::nullopt},
      {"interview_api",
       {{"method", "delete"}, {"path", "/s1"}, {"body", json::object()}},
       "DELETE",
       "/api/v1/interview/s1",
       "{}"},
      {"interview_api", {{"method", "PATCH"}, {"path", "/"}}, "PATCH", "/api/v1/interview/", std::nullopt},
      {"cao_api", {{"path", "/projects"}, {"body", {{"ignored", true}}}}, "GET", "/api/v1/cao/projects", std::nullopt},
      {"cao_api",
       {{"method", "post"}, {"path", "/projects/cao_0123456789/resume"}},
       "POST",
       "/api/v1/cao/projects/cao_0123456789/resume",
       "{}"},
      {"cao_api",
       {{"method", "DELETE"}, {"path", "/projects/cao_0123456789/workers"}, {"body", {{"n", 1}}}},
       "DELETE",
       "/api/v1/cao/projects/cao_0123456789/workers",
       R"({"n":1})"},
      {"cao_api",
       {{"method", "POST"}, {"path", "/projects/cao_0123456789/members/07/voice"}, {"body", "v"}},
       "POST",
       "/api/v1/cao/projects/cao_0123456789/members/07/voice",
       R"("v")"},
  };
  {
    auto session = env.session();
    for (const auto& c : cases)
      EXPECT_EQ(session->call(request(c.cmd, c.args)), (json{{"ok", json::object()}})) << c.args;
  }
  auto sent = env.backend.requests();
  // The loop pairs requests with cases by index, so the test must stop here if the counts differ.
  ASSERT_EQ(sent.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(sent[i].method, cases[i].method) << i;
    EXPECT_EQ(sent[i].target, cases[i].target) << i;
    EXPECT_EQ(sent[i].header("X-API-Key"), kTestKey) << i;
    // An absent body and an empty one look the same in this line; the Content-Type check below
    // tells them apart.
    EXPECT_EQ(sent[i].body, cases[i].body.value_or("")) << i;
    EXPECT_EQ(sent[i].header("Content-Type"),
              cases[i].body ? std::optional<std::string>("application/json") : std::nullopt)
        << i;
  }
}

// Without a key both proxies still send, without the header; the base may
// have a path and trailing slashes, and the route family goes below it.
TEST(ProxyCommands, NoKeyAndBasesWithPaths) {
  InterviewEnv env;
  // Both slashes of the first base are dropped, or the target would begin with "//". The second
  // base keeps its own path, giving /gw/api/v1/cao/projects.
  env.backend.on("/api/v1/interview/voices", Answer::json(200, json::object()));
  env.backend.on("/gw/api/v1/cao/projects", Answer::json(200, json::object()));
  {
    auto session = env.session(false, env.backend.base_url() + "//");
    EXPECT_TRUE(session->call(request("interview_api", {{"method", "GET"}, {"path", "/voices"}}))["ok"].is_object());
  }
  {
    auto session = env.session(false, env.backend.base_url() + "/gw/");
    EXPECT_TRUE(session->call(request("cao_api", {{"path", "/projects"}}))["ok"].is_object());
  }
  auto sent = env.backend.requests();
  // Stops the test before sent[0] and sent[1] are read from a shorter list.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].target, "/api/v1/interview/voices");
  EXPECT_EQ(sent[1].target, "/gw/api/v1/cao/projects");
  // No value means the header is absent, not that it was sent empty.
  for (const auto& r : sent) EXPECT_EQ(r.header("X-API-Key"), std::nullopt);
}

}  // namespace
}  // namespace orvik::test
