// artifact_content through the headless runner against a fake command center.
#include <gtest/gtest.h>

#include "core/base64.h"
#include "core/sha256.h"
#include "unit/artifacts/artifact_env.h"

namespace orvik::test {
namespace {

using nlohmann::json;
using orvik::sha256_hex;

constexpr std::size_t kCap = 10u * 1024 * 1024;

json content_args(const ArtifactEnv& env, const std::string& artifact, json extra = json::object()) {
  json args = {{"baseUrl", env.backend.base_url()}, {"tenantId", "t 1"}, {"runKey", "run-1"}, {"artifactId", artifact}};
  args.update(extra);
  return args;
}

std::string path_of(const std::string& artifact) { return "/api/v1/artifacts/" + artifact + "/content"; }

TEST(ArtifactContent, StatusTableGivesItsTextsAndWritesNoAuditLine) {
  ArtifactEnv env;
  std::string recorded(64, 'a'), current = "cccccccccccc" + std::string(52, 'd');
  struct Case {
    std::string artifact;
    Answer answer;
    std::string text;
  };
  std::string changed =
      "ARTIFACT_CHANGED: 产物自记录后已变化 recorded=aaaaaaaaaaaa current=cccccccccccc 默认拒绝冒充原交付; "
      "如确需当前字节请在界面显式选择另存已变化内容";
  std::vector<Case> cases = {
      {"s401", Answer::reply(401), "PERMISSION_DENIED: 产物内容被拒（授权撤销/非本 run 归属）"},
      {"s403", Answer::reply(403), "PERMISSION_DENIED: 产物内容被拒（授权撤销/非本 run 归属）"},
      {"s404", Answer::reply(404), "ARGS_INVALID: 产物不存在（artifact_id 与 run 绑定核验失败或已下线）"},
      {"s302", Answer::reply(302, "", {{"Location", "http://127.0.0.1:1/elsewhere"}}), "OFFLINE: HTTP 302"},
      {"s204", Answer::reply(204), "OFFLINE: HTTP 204"},
      {"s201", Answer::reply(201, "x"), "OFFLINE: HTTP 201"},
      {"s429", Answer::reply(429), "OFFLINE: HTTP 429"},
      {"s500", Answer::reply(500), "OFFLINE: HTTP 500"},
      {"nested",
       Answer::json(
           409,
           {{"detail", {{"reason", "artifact_changed"}, {"recorded_sha256", recorded}, {"current_sha256", current}}}}),
       changed},
      {"top",
       Answer::json(409, {{"reason", "artifact_changed"}, {"recorded_sha256", recorded}, {"current_sha256", current}}),
       changed},
      {"mixed",
       Answer::json(409, {{"detail", {{"reason", 7}, {"recorded_sha256", 5}}},
                          {"reason", "artifact_changed"},
                          {"recorded_sha256", recorded},
                          {"current_sha256", "short"}}),
       "ARTIFACT_CHANGED: 产物自记录后已变化 recorded= current=short 默认拒绝冒充原交付; "
       "如确需当前字节请在界面显式选择另存已变化内容"},
      {"empty409", Answer::reply(409), "CONFLICT: HTTP 409"},
      {"text409", Answer::reply(409, "artifact_changed"), "CONFLICT: HTTP 409"},
      {"other409", Answer::json(409, {{"reason", "locked"}}), "CONFLICT: HTTP 409"},
      // a reply nested past the reader's cap is read as no reason at all
      {"deep409",
       Answer::reply(409, R"({"reason":"artifact_changed","recorded_sha256":")" + recorded + R"(","x":)" +
                              std::string(128, '[') + std::string(128, ']') + "}"),
       "CONFLICT: HTTP 409"},
  };
  std::vector<json> requests;
  for (Case& c : cases) {
    env.backend.on(path_of(c.artifact), c.answer);
    requests.push_back(with_id(request("artifact_content", content_args(env, c.artifact)), c.artifact));
  }
  CmdRun run = run_cmd(requests, env.options());
  for (const Case& c : cases) EXPECT_EQ(reply_with_id(run, c.artifact), json({{"err", c.text}, {"id", c.artifact}}));
  EXPECT_TRUE(env.audit().empty());
}

TEST(ArtifactContent, ReturnsTheBytesWithTheServersWordsAndAuditsIt) {
  ArtifactEnv env;
  std::string body = "hello, artifact";
  env.backend.on(path_of("art-2"), Answer::reply(200, body,
                                                 {{"X-Integrity", "drifted"},
                                                  {"X-Current-Sha256", "ABC def"},
                                                  {"Content-Type", "Text/Plain; charset=utf-8"},
                                                  {"Content-Disposition", "attachment; filename=\"a.txt\""}}));
  env.backend.on(path_of("bare"),
                 Answer::raw("HTTP/1.1 200 OK\r\nContent-Type: text/\xC3\xA9\r\nContent-Length: 0\r\n\r\n"));
  CmdRun run = run_cmd({with_id(request("artifact_content", content_args(env, " art-2 ", {{"runKey", " run-1 "}})), 1),
                        with_id(request("artifact_content", content_args(env, "bare", {{"acceptChanged", true}})), 2)},
                       env.options());
  EXPECT_EQ(reply_with_id(run, 1), json({{"ok",
                                          {{"data_b64", base64_encode(body)},
                                           {"disposition", "attachment; filename=\"a.txt\""},
                                           {"integrity", "drifted"},
                                           {"mime", "Text/Plain; charset=utf-8"},
                                           {"server_current_sha256", "ABC def"},
                                           {"sha256", sha256_hex(body)},
                                           {"size", body.size()}}},
                                         {"id", 1}}));
  EXPECT_EQ(reply_with_id(run, 2), json({{"ok",
                                          {{"data_b64", ""},
                                           {"disposition", ""},
                                           {"integrity", "intact"},
                                           {"mime", "application/octet-stream"},
                                           {"server_current_sha256", ""},
                                           {"sha256", sha256_hex("")},
                                           {"size", 0}}},
                                         {"id", 2}}));
  std::map<std::string, std::string> targets;
  for (const auto& r : env.backend.requests()) {
    targets[r.path] = r.target;
    EXPECT_EQ(r.header("X-API-Key"), kTestKey);
    EXPECT_FALSE(r.header("Accept").has_value());
  }
  EXPECT_EQ(targets[path_of("art-2")], path_of("art-2") + "?run_key=run-1&tenant_id=t+1&accept_changed=0");
  EXPECT_EQ(targets[path_of("bare")], path_of("bare") + "?run_key=run-1&tenant_id=t+1&accept_changed=1");
  auto audit = env.audit();
  std::sort(audit.begin(), audit.end());
  EXPECT_EQ(
      audit,
      (std::vector<std::pair<std::string, std::string>>{
          {"api_summary",
           "artifact_content  art-2  (run  run-1 ) 15 bytes Text/Plain; charset=utf-8 integrity=drifted"},
          {"api_summary", "artifact_content bare (run run-1) 0 bytes application/octet-stream integrity=intact"}}));
}

TEST(ArtifactContent, IdsStayOneSegmentAndDotIdsSendNothing) {
  ArtifactEnv env;
  env.backend.on(path_of("a%2Fb%3Fc%23d"), Answer::reply(200, "x"));
  env.backend.on(path_of(""), Answer::reply(200, "y"));
  CmdRun run = run_cmd({with_id(request("artifact_content", content_args(env, "a/b?c#d")), "slash"),
                        with_id(request("artifact_content", content_args(env, " ")), "blank"),
                        with_id(request("artifact_content", content_args(env, ".")), "dot"),
                        with_id(request("artifact_content", content_args(env, " .. ")), "dots")},
                       env.options());
  EXPECT_EQ(reply_with_id(run, "slash")["ok"]["size"], 1);
  EXPECT_EQ(reply_with_id(run, "blank")["ok"]["size"], 1);
  for (const char* id : {"dot", "dots"})
    EXPECT_EQ(reply_with_id(run, id)["err"].get<std::string>().rfind("ARGS_INVALID: artifact_id ", 0), 0u) << id;
  EXPECT_EQ(env.backend.requests().size(), 2u);
}

TEST(ArtifactContent, RefusalsBeforeTheRequestSendNothing) {
  ArtifactEnv env;
  CmdRun untrusted = run_cmd(
      {request("artifact_content", content_args(env, "x", {{"baseUrl", "https://user:secret@evil.example/p?q=1#f"}}))},
      env.options());
  EXPECT_EQ(untrusted.replies().at(0), json({{"err", "PERMISSION_DENIED: origin 不在可信白名单"}}));
  EXPECT_EQ(env.audit(), (std::vector<std::pair<std::string, std::string>>{
                             {"authz", "artifact_content origin 被拒绝（零请求）: https://evil.example/p"}}));

  CmdOptions keyless = env.options();
  keyless.env.erase("ORVIK_DESKTOP_TEST_KEY");
  CmdRun no_key = run_cmd({request("artifact_content", content_args(env, "x"))}, keyless);
  EXPECT_EQ(no_key.replies().at(0).value("err", "").rfind("PERMISSION_DENIED: ", 0), 0u) << no_key.replies().at(0);
  EXPECT_TRUE(env.backend.requests().empty());
  EXPECT_EQ(env.audit().size(), 1u);
}

TEST(ArtifactContent, TransportFailuresAreOfflineBeforeTheStatusAndRuntimeAfter) {
  ArtifactEnv env;
  env.backend.on(path_of("cut"), Answer::raw("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly ten b"));
  CmdOptions options = env.options();
  // A trusted loopback port on which nothing listens.
  std::string closed_base;
  {
    FakeBackend closed;
    closed_base = closed.base_url();
    options.env["ORVIK_DESKTOP_ALLOWED_LOCAL_PORTS"] += "," + std::to_string(closed.port());
  }
  CmdRun run = run_cmd({with_id(request("artifact_content", content_args(env, "cut")), 1),
                        with_id(request("artifact_content", content_args(env, "x", {{"baseUrl", closed_base}})), 2)},
                       options);
  EXPECT_EQ(reply_with_id(run, 1).value("err", "").rfind("RUNTIME: ", 0), 0u) << reply_with_id(run, 1);
  EXPECT_EQ(reply_with_id(run, 2).value("err", "").rfind("OFFLINE: ", 0), 0u) << reply_with_id(run, 2);
  EXPECT_TRUE(env.audit().empty());
}

// The cap is exact, and reading stops right after it: a reply that would go
// on for much longer is refused once one byte too many has arrived.
TEST(ArtifactContent, TenMebibytesPassOneByteMoreStopsTheRead) {
  ArtifactEnv env;
  std::string full(kCap, 'z');
  env.backend.on(path_of("exact"), Answer::reply(200, full));
  env.backend.on(path_of("over"),
                 Answer::raw("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(8 * kCap) + "\r\n\r\n" + full + "z")
                     .then_stall());
  CmdRun run = run_cmd({with_id(request("artifact_content", content_args(env, "exact")), 1),
                        with_id(request("artifact_content", content_args(env, "over")), 2)},
                       env.options({"--linger", "60"}));
  json exact = reply_with_id(run, 1)["ok"];
  EXPECT_EQ(exact["size"], kCap);
  EXPECT_EQ(exact["sha256"], sha256_hex(full));
  EXPECT_EQ(exact["data_b64"].get<std::string>().size(), 4 * ((kCap + 2) / 3));
  EXPECT_EQ(reply_with_id(run, 2), json({{"err", "ARGS_INVALID: 产物超过 10MiB 受限查看上限"}, {"id", 2}}));
  env.backend.release();
}

}  // namespace
}  // namespace orvik::test
