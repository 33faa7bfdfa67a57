// artifact_save through the headless runner: the dialog answered from the
// command line, the bytes from a fake command center, the file on disk.
#include <gtest/gtest.h>

#include "core/sha256.h"
#include "unit/artifacts/artifact_env.h"
#include "unit/artifacts/folder_files.h"

namespace orvik::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using orvik::sha256_hex;
using AuditLines = std::vector<std::pair<std::string, std::string>>;

// 10 MiB is 10485760 bytes, and the limit is inclusive: a body of exactly kCap is saved below,
// while kCap + 1 is refused.
constexpr std::size_t kCap = 10u * 1024 * 1024;
// The dialog title shows the first 28 characters of this key, so a longer one is needed to see the
// cut. The request and the audit line of a save carry it whole.
constexpr const char* kRunKey = "run-0123456789abcdefghijklmnopq";  // 31 characters
// args() expects the digest of this text by default, so a case that serves it passes the check
// without an override.
const std::string kBody = "artifact body bytes";

class ArtifactSave : public ::testing::Test {
 protected:
  // The folder has to exist before names_in looks into it, because directory_iterator throws on a
  // missing one. It starts empty, so whatever is found later came from a save or from the test.
  void SetUp() override { fs::create_directories(folder()); }
  fs::path folder() const { return env_.home.root() / "saved"; }
  fs::path target() const { return folder() / "out.bin"; }

  // Builds a request that would succeed for kBody. Keys in `extra` replace the defaults of the
  // same name, and a null there sends null instead of dropping the key.
  json args(const std::string& artifact, json extra = json::object()) const {
    // The blanks round suggestedName are deliberate input: the dialog is expected to offer
    // "report.bin" without them.
    json a = {{"baseUrl", env_.backend.base_url()},
              {"tenantId", "tenant-a"},
              {"runKey", kRunKey},
              {"artifactId", artifact},
              {"suggestedName", "  report.bin  "},
              {"expectedRecordedSha256", sha256_hex(kBody)}};
    // A case written with {} for `extra` holds a JSON null, and update() throws on anything but an
    // object.
    if (extra.is_object()) a.update(extra);
    return a;
  }
  // Runs the requests in one headless run. Without --pick-save the dialog has no answer and counts
  // as cancelled.
  CmdRun save(const std::vector<json>& requests, bool answer_dialog = true) {
    std::vector<std::string> flags;
    if (answer_dialog) flags = {"--pick-save", target().string()};
    return run_cmd(requests, env_.options(flags));
  }
  void serve(const std::string& artifact, Answer answer) {
    env_.backend.on("/api/v1/artifacts/" + artifact + "/content", std::move(answer));
  }

  // GoogleTest builds a new fixture for each TEST_F, so the tests do not share this environment
  // object.
  ArtifactEnv env_;
};

TEST_F(ArtifactSave, CancelledDialogSendsNothingAndIsAudited) {
  CmdRun run = save({request("artifact_save", args("art-1"))}, false);
  // Cancelling is an ok reply with a null path, not an error.
  EXPECT_EQ(run.replies().at(0), json({{"ok", {{"path", nullptr}, {"result", "cancelled"}}}}));
  auto dialogs = run.shell_actions("pick_save");
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0]["title"], "保存产物 art-1（来自 run run-0123456789abcdefghijklmn）");
  EXPECT_EQ(dialogs[0]["suggestedName"], "report.bin");
  // No request was made, which shows that the dialog comes before the download.
  EXPECT_TRUE(env_.backend.requests().empty());
  EXPECT_EQ(env_.audit(), (AuditLines{{"api_summary", "artifact_save art-1: 用户取消（未创建文件、未下载）"}}));
}

TEST_F(ArtifactSave, UntrustedBaseShowsNoDialogAndMissingKeyFailsAfterIt) {
  // The query is there to be dropped: the audit line below ends at /x, so ?k=v does not reach the
  // log.
  CmdRun untrusted = save({request("artifact_save", args("a", {{"baseUrl", "http://10.1.2.3:8377/x?k=v"}}))});
  EXPECT_EQ(untrusted.replies().at(0), json({{"err", "PERMISSION_DENIED: origin 不在可信白名单"}}));
  EXPECT_TRUE(untrusted.shell_actions("pick_save").empty());
  EXPECT_EQ(env_.audit(), (AuditLines{{"authz", "artifact_save origin 被拒绝（零请求）: http://10.1.2.3:8377/x"}}));

  // The dialog still gets an answer here, so the run goes past it and fails on the missing key
  // alone.
  CmdOptions keyless = env_.options({"--pick-save", target().string()});
  keyless.env.erase("ORVIK_DESKTOP_TEST_KEY");
  CmdRun no_key = run_cmd({request("artifact_save", args("a"))}, keyless);
  EXPECT_EQ(no_key.shell_actions("pick_save").size(), 1u);
  // rfind(prefix, 0) returns 0 only when the text starts with the prefix. An ok reply has no
  // "err", so the default "" gives npos and the check fails instead of throwing.
  EXPECT_EQ(no_key.replies().at(0).value("err", "").rfind("PERMISSION_DENIED: ", 0), 0u) << no_key.replies().at(0);
  EXPECT_TRUE(env_.backend.requests().empty());
  EXPECT_TRUE(names_in(folder()).empty());
}

// Every refusal after the dialog: its text, no file, no audit line.
TEST_F(ArtifactSave, RefusalsLeaveNoFile) {
  std::string digest = sha256_hex(kBody);
  // Follows the text when the given digest is itself malformed, and names which digest was meant.
  std::string integrity_suffix = "（基准=recorded(记录字节)）";
  struct Case {
    std::string artifact;
    Answer answer;
    json extra;
    std::string text;
  };
  // The artifact name serves as route and as request id. The 302 case expects the redirect to be
  // reported, not followed, and a blank X-Current-Sha256 counts as missing. Dropping one character
  // from the digest gives the 63 in the length text.
  std::vector<Case> cases = {
      {"s401", Answer::reply(401), {}, "PERMISSION_DENIED: 产物内容被拒（授权撤销/非本 run 归属）"},
      {"s403", Answer::reply(403), {}, "PERMISSION_DENIED: 产物内容被拒（授权撤销/非本 run 归属）"},
      {"s404", Answer::reply(404), {}, "ARGS_INVALID: 产物不存在或已下线"},
      {"s409",
       Answer::json(409, {{"reason", "artifact_changed"}, {"recorded_sha256", digest}}),
       {},
       "ARTIFACT_CHANGED: 产物自记录后已变化——默认拒绝冒充原交付；如确需当前字节请显式选择另存已变化内容"},
      {"s302", Answer::reply(302, "", {{"Location", "/elsewhere"}}), {}, "OFFLINE: HTTP 302"},
      {"s204", Answer::reply(204), {}, "OFFLINE: HTTP 204"},
      {"mismatch",
       Answer::reply(200, "other bytes"),
       {},
       "INTEGRITY: 下载字节摘要与recorded(记录字节)不一致——已拒存（local " + sha256_hex("other bytes").substr(0, 12) +
           "… ≠ 期望 " + digest.substr(0, 12) + "…）"},
      {"blank-current",
       Answer::reply(200, kBody, {{"X-Current-Sha256", "  "}}),
       {{"acceptChanged", true}},
       "INTEGRITY: changed 另存但服务端未回传当前摘要——拒存（不默认 intact）"},
      {"no-recorded",
       Answer::reply(200, kBody),
       {{"expectedRecordedSha256", nullptr}},
       "INTEGRITY: 服务端清单缺 recorded_sha256（元数据缺失）——拒存（不默认 intact）"},
      {"empty-recorded",
       Answer::reply(200, kBody),
       {{"expectedRecordedSha256", ""}},
       "INTEGRITY: 摘要缺失（空值）——拒存（不默认 intact）" + integrity_suffix},
      {"short-recorded",
       Answer::reply(200, kBody),
       {{"expectedRecordedSha256", digest.substr(1)}},
       "INTEGRITY: 摘要长度错误（63 字符，应为 64）——拒存" + integrity_suffix},
      {"over-cap", Answer::reply(200, std::string(kCap + 1, 'q')), {}, "ARGS_INVALID: 产物超过 10MiB 受限保存上限"},
  };
  std::vector<json> requests;
  for (Case& c : cases) {
    serve(c.artifact, c.answer);
    // The ids let each reply be matched to its case without relying on the order of the replies.
    requests.push_back(with_id(request("artifact_save", args(c.artifact, c.extra)), c.artifact));
  }
  CmdRun run = save(requests);
  for (const Case& c : cases) EXPECT_EQ(reply_with_id(run, c.artifact), json({{"err", c.text}, {"id", c.artifact}}));
  // One look is enough for all cases, since they share the folder and a file left by any of them
  // would show.
  EXPECT_TRUE(names_in(folder()).empty());
  EXPECT_TRUE(env_.audit().empty());
}

TEST_F(ArtifactSave, SavesAgainstTheRecordedOrTheCurrentDigest) {
  std::string changed_body(kCap, 'c');
  // `integrity` repeats the X-Integrity header, or is "unknown" when the server sends none.
  // `label` names the digest compared with: with acceptChanged that is X-Current-Sha256, so the
  // recorded one may be nonsense.
  struct Case {
    std::string artifact;
    std::string body;
    HeaderPairs headers;
    json extra;
    std::string integrity;
    std::string label;
  } cases[] = {
      {"recorded",
       kBody,
       {},
       {{"expectedRecordedSha256", "  " +
                                       [] {
                                         std::string up = sha256_hex(kBody);
                                         // Upper case, with blanks before and a tab behind, must
                                         // still match. The reply then gives the digest in plain
                                         // lower case.
                                         for (char& ch : up) ch = static_cast<char>(std::toupper(ch));
                                         return up;
                                       }() +
                                       "\t"}},
       "unknown",
       "recorded(记录字节)"},
      {"changed",
       changed_body,
       {{"X-Integrity", "drifted"}, {"X-Current-Sha256", sha256_hex(changed_body)}},
       {{"acceptChanged", true}, {"expectedRecordedSha256", "not even hex"}},
       "drifted",
       "changed(当前字节)"},
  };
  // The first round replaces this file and the second replaces the result of the first, so both
  // rounds save over something.
  write_bytes(target(), "what the user had");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.artifact);
    serve(c.artifact, Answer::reply(200, c.body, c.headers));
    CmdRun run = save({request("artifact_save", args(c.artifact, c.extra))});
    std::string digest = sha256_hex(c.body);
    EXPECT_EQ(run.replies().at(0), json({{"ok",
                                          {{"bytes_written", c.body.size()},
                                           {"expected_sha256", digest},
                                           {"integrity", c.integrity},
                                           {"path", target().string()},
                                           {"result", "saved"},
                                           {"saved_sha256", digest},
                                           {"verified_against", c.label}}}}));
    EXPECT_EQ(read_bytes(target()), c.body);
    EXPECT_EQ(names_in(folder()), std::vector<std::string>{"out.bin"});
    EXPECT_EQ(env_.audit().back(),
              std::make_pair(std::string("api_summary"),
                             "artifact_save " + c.artifact + " (run " + kRunKey + ") saved → " + target().string() +
                                 " (" + std::to_string(c.body.size()) + "B sha256=" + digest.substr(0, 12) +
                                 "… 校验基准=" + c.label + ")"));
  }
  auto sent = env_.backend.requests();
  ASSERT_EQ(sent.size(), 2u);
  // Without acceptChanged the query says accept_changed=0.
  EXPECT_EQ(sent[0].target, "/api/v1/artifacts/recorded/content?run_key=" + std::string(kRunKey) +
                                "&tenant_id=tenant-a&accept_changed=0");
  EXPECT_EQ(sent[1].header("X-API-Key"), kTestKey);
}

}  // namespace
}  // namespace orvik::test
