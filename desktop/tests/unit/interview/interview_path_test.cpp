// The proxies' path rule and the task board's write routes, as tables; then
// the same refusals through orvik-cmd, where none may reach the network.
#include <gtest/gtest.h>

#include "commands/interview/interview_path.h"
#include "unit/interview/interview_env.h"

namespace orvik::test {
namespace {

using nlohmann::json;

// The result is exactly `bytes` long with the leading slash counted, so 256 gives the slash and
// 255 letters. `bytes` must be at least 1: for 0 the subtraction wraps to the largest size and the
// string cannot be built.
std::string path_of_bytes(std::size_t bytes) { return "/" + std::string(bytes - 1, 'a'); }

// Each row is one whole path with its verdict, and the rule is called directly, so no runner or
// backend is needed here.
TEST(InterviewPath, CharactersSegmentsAndLength) {
  struct Case {
    std::string path;
    bool valid;
  };
  // The length limit counts bytes: 256 pass and 257 do not. A single dot passes, but two in a row
  // are refused even inside a query value, as in "/x?a=..". Encoded dots, slashes and backslashes
  // are refused in the path part in either letter case, while %2F in a query value is accepted.
  const std::vector<Case> cases = {
      {"/", true},
      {"/session", true},
      {"/s_1-a/cards/goal", true},
      {"/projects?x=1&y=%20", true},
      {"/projects/cao_0123456789/file?path=src%2Fapp.py", true},  // encoded slashes in a query value stay
      {"/a.b/.", true},
      {path_of_bytes(256), true},
      {path_of_bytes(257), false},
      {"", false},
      {"session", false},
      {"/items/../x", false},
      {"/a..b", false},
      {"/x?a=..", false},
      {"/a//b", false},
      {"//", false},
      {"/a b", false},
      {"/a#b", false},
      {"/a+b", false},
      {"/a:b", false},
      {"/a@b", false},
      {"/~a", false},
      {"/a\\b", false},
      {"/a,b", false},
      {"/问", false},
      {"/%2e%2e/x", false},
      {"/%2E%2E/x", false},
      {"/.%2e/x", false},
      {"/a/%2e", false},
      {"/a%2fb", false},
      {"/a%2Fb", false},
      {"/a%5cb", false},
      {"/a%5Cb", false},
      {"/a%252e", true},  // an encoded percent sign is only that
  };
  for (const auto& c : cases) EXPECT_EQ(validate_interview_path(c.path), c.valid) << c.path;
}

TEST(InterviewPath, ProjectWriteRoutes) {
  struct Case {
    std::string method;
    std::string path;
    bool allowed;
  };
  const std::string id = "cao_0123456789";
  // An id must be "cao_" and exactly ten lower-case hex digits: the rows try nine, eleven, upper
  // case and a final g. The whole path has to match, so a trailing slash or a query is enough to
  // refuse it. The method is compared as given, so "post" fails and a caller must upper-case it
  // first.
  const std::vector<Case> cases = {
      {"POST", "/projects/" + id + "/retry-failed", true},
      {"POST", "/projects/" + id + "/resume", true},
      {"POST", "/projects/" + id + "/pause", true},
      {"POST", "/projects/" + id + "/advance", true},
      {"POST", "/projects/" + id + "/workers", true},
      {"DELETE", "/projects/" + id + "/workers", true},
      {"POST", "/projects/cao_abcdef0123/members/07/voice", true},
      {"POST", "/projects/" + id + "/resume/", false},
      {"POST", "/projects/" + id + "/resume?x=1", false},
      {"POST", "/projects/cao_ABCDEF0123/resume", false},
      {"POST", "/projects/cao_0123456789a/resume", false},
      {"POST", "/projects/cao_012345678/resume", false},
      {"POST", "/projects/cao_012345678g/resume", false},
      {"POST", "/projects/" + id + "/members/m7/voice", false},
      {"POST", "/projects/" + id + "/members//voice", false},
      {"DELETE", "/projects/" + id + "/resume", false},
      {"PATCH", "/projects/" + id + "/resume", false},
      {"post", "/projects/" + id + "/resume", false},
      {"POST", "projects/" + id + "/resume", false},
      {"POST", "/projects//resume", false},
  };
  for (const auto& c : cases) EXPECT_EQ(match_project_route(c.method, c.path), c.allowed) << c.method << " " << c.path;
}

// Every argument refusal of both proxies in one runner: the right text, the
// write-route refusals audited, and not one request sent.
TEST(InterviewPath, RefusalsSendNothing) {
  InterviewEnv env;
  // The texts are compared in full. The two path errors differ only in the endpoint family they
  // name, so a reply from the wrong proxy's rule would fail the row.
  const std::string bad_path = "ARGS_INVALID: path 非法（仅允许 /interview 端点族路径字符）";
  const std::string bad_board_path = "ARGS_INVALID: path 非法（仅允许 /cao 端点族路径字符）";
  const std::string not_listed = "PERMISSION_DENIED: 该写端点不在白名单";
  struct Case {
    std::string cmd;
    json args;
    std::string error;
  };
  // The row with both PUT and a path with a space expects the method error, so the method is
  // checked before the path. interview_api repeats the method as it came, blanks included, while
  // cao_api repeats it trimmed and in upper case. The board path "/resume?x=1" passes the path
  // rule and is refused only by the route list, hence the other error text.
  std::vector<Case> cases = {
      {"interview_api",
       {{"method", " put "}, {"path", "/x"}},
       "ARGS_INVALID: method 非法（仅 GET/POST/PATCH/DELETE，收到  put ）"},
      {"interview_api",
       {{"method", "PUT"}, {"path", "/a b"}},
       "ARGS_INVALID: method 非法（仅 GET/POST/PATCH/DELETE，收到 PUT）"},
      {"interview_api", {{"method", "GET"}, {"path", path_of_bytes(257)}}, bad_path},
      {"interview_api", {{"method", "GET"}, {"path", "/items/../x"}}, bad_path},
      {"interview_api", {{"method", "GET"}, {"path", "/a//b"}}, bad_path},
      {"interview_api", {{"method", "GET"}, {"path", "/%2e%2e/%2e%2e/admin"}}, bad_path},
      {"interview_api", {{"method", "GET"}, {"path", "/x%2F..%2Fy"}}, bad_path},
      {"interview_api", {{"method", "GET"}, {"path", "/x%5Cy"}}, bad_path},
      {"interview_api",
       {{"method", "POST"}, {"path", "/turn"}, {"body", json::array()}},
       "ARGS_INVALID: body 需为对象"},
      {"interview_api", {{"method", "POST"}, {"path", "/turn"}, {"body", "text"}}, "ARGS_INVALID: body 需为对象"},
      {"cao_api", {{"method", " put"}, {"path", "/projects"}}, "ARGS_INVALID: method 非法（收到 PUT）"},
      {"cao_api", {{"path", "/projects/%2E%2E"}}, bad_board_path},
      {"cao_api", {{"path", "/projects?" + std::string(300, 'q')}}, bad_board_path},
      {"cao_api", {{"method", "POST"}, {"path", "/projects/cao_0123456789/resume/"}}, not_listed},
      {"cao_api", {{"method", "POST"}, {"path", "/projects/cao_0123456789/resume?x=1"}}, not_listed},
      {"cao_api", {{"method", "POST"}, {"path", "/projects/cao_ABCDEF0123/resume"}}, not_listed},
      {"cao_api", {{"method", "POST"}, {"path", "/projects/cao_0123456789a/resume"}}, not_listed},
      {"cao_api", {{"method", "patch"}, {"path", "/projects/cao_0123456789/resume"}}, not_listed},
      {"cao_api", {{"method", "DELETE"}, {"path", "/projects/cao_0123456789/resume"}}, not_listed},
  };
  auto session = env.session();
  for (const auto& c : cases) EXPECT_EQ(session->call(request(c.cmd, c.args)), (json{{"err", c.error}})) << c.args;
  // The session is destroyed first, so the request list and the audit are read after the runner's
  // work is over.
  session.reset();
  EXPECT_TRUE(env.backend.requests().empty());
  // Only the six write-route refusals leave a line; a bad method, path or body leaves none. The
  // row sent with "patch" is logged as PATCH, and the refused path is logged with its query.
  EXPECT_EQ(env.command_audit(), (AuditLines{
                                     {"authz", "cao_api POST /projects/cao_0123456789/resume/ → 写白名单拒绝"},
                                     {"authz", "cao_api POST /projects/cao_0123456789/resume?x=1 → 写白名单拒绝"},
                                     {"authz", "cao_api POST /projects/cao_ABCDEF0123/resume → 写白名单拒绝"},
                                     {"authz", "cao_api POST /projects/cao_0123456789a/resume → 写白名单拒绝"},
                                     {"authz", "cao_api PATCH /projects/cao_0123456789/resume → 写白名单拒绝"},
                                     {"authz", "cao_api DELETE /projects/cao_0123456789/resume → 写白名单拒绝"},
                                 }));
}

// Bases that the trust gate refuses, and trusted ones the route would leave
// once appended (a query or fragment swallows it): refused, nothing sent.
TEST(InterviewPath, BasesThatWouldCarryTheRouteElsewhereSendNothing) {
  InterviewEnv env;
  const std::string base = env.backend.base_url();
  // Each command's own route root follows this prefix in the expected error.
  const std::string escapes = "ARGS_INVALID: url 非法: 地址越出基址下的 ";
  struct Case {
    std::string base;
    std::string interview_error;
    std::string board_error;
  };
  // With base + "/?v=1" the appended route becomes part of the query and the URL's path stays "/",
  // outside the route root. With "/p#frag" it disappears into the fragment in the same way. The
  // first base fails earlier, at the origin check, so both commands give the same text.
  const std::vector<Case> cases = {
      {"http://127.0.0.1:1/a?k=v", "PERMISSION_DENIED: origin 不在可信白名单",
       "PERMISSION_DENIED: origin 不在可信白名单"},
      {base + "/?v=1", escapes + "/api/v1/interview", escapes + "/api/v1/cao"},
      {base + "/p#frag", escapes + "/api/v1/interview", escapes + "/api/v1/cao"},
  };
  for (const auto& c : cases) {
    // The base is set when a session is made, so each case needs a new one. The audit of all of
    // them is read together at the end.
    auto session = env.session(true, c.base);
    EXPECT_EQ(session->call(request("interview_api", {{"method", "GET"}, {"path", "/voices"}})),
              (json{{"err", c.interview_error}}))
        << c.base;
    EXPECT_EQ(session->call(request("cao_api", {{"path", "/projects"}})), (json{{"err", c.board_error}})) << c.base;
  }
  // The last two bases point at this very backend, so a request that slipped through would show up
  // here.
  EXPECT_TRUE(env.backend.requests().empty());
  // Only the untrusted origin is audited, once for each command, and its query "?k=v" is left out
  // of the line. The two bases refused for leaving the route root add no lines.
  EXPECT_EQ(env.command_audit(), (AuditLines{
                                     {"authz", "interview_api origin 被拒绝（零请求）: http://127.0.0.1:1/a"},
                                     {"authz", "cao_api origin 被拒绝（零请求）: http://127.0.0.1:1/a"},
                                 }));
}

}  // namespace
}  // namespace orvik::test
