// interview_asr through orvik-cmd against the loopback backend: the
// recording's checks, the multipart body byte for byte, the size limits and
// the status table with its audit lines.
#include <gtest/gtest.h>

#include "core/base64.h"
#include "unit/interview/interview_env.h"

namespace orvik::test {
namespace {

using nlohmann::json;

const std::string kRoute = "/api/v1/interview/asr";
// Twelve mebibytes through JSON and base64 take a while under the sanitizers.
constexpr std::chrono::seconds kLargeUpload{120};

// Passes both values on as given, so the trimming and lower-casing seen in the results happen
// behind the command.
json upload(const std::string& base64, const std::string& type = "audio/webm") {
  return request("interview_asr", {{"audioBase64", base64}, {"contentType", type}});
}

// The recording holds CR LF, NUL and a would-be boundary, which all pass
// unchanged.
TEST(AsrUpload, MultipartBodyByteForByte) {
  InterviewEnv env;
  env.backend.on(kRoute, Answer::json(200, {{"text", "你好"}}));
  // The length is passed because the text holds a NUL, where a plain C string would end: 4 lead
  // bytes, CR LF, the NUL, the 12 characters of `--orvikIVAsr` and a line feed make 20.
  const std::string recording("\x1a\x45\xdf\xa3\r\n\0--orvikIVAsr\n", 20);
  {
    auto session = env.session();
    // Blanks around both arguments are dropped and the type is lower-cased: the body expected
    // below says `audio/webm`.
    EXPECT_EQ(session->call(upload("\n " + base64_encode(recording) + "\r\n", " Audio/WEBM\t")),
              (json{{"ok", {{"text", "你好"}}}}));
    EXPECT_EQ(session->call(upload(base64_encode("ab"), "audio/x-wav")), (json{{"ok", {{"text", "你好"}}}}));
  }
  auto sent = env.backend.requests();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].method, "POST");
  EXPECT_EQ(sent[0].target, kRoute);
  EXPECT_EQ(sent[0].header("X-API-Key"), kTestKey);
  EXPECT_EQ(sent[0].header("Content-Type"), "multipart/form-data; boundary=orvikIVAsr");
  const std::string expected =
      "--orvikIVAsr\n"
      "Content-Disposition: form-data; name=\"file\"; filename=\"speech.webm\"\n"
      "Content-Type: audio/webm\n"
      "\n" +
      recording +
      "\n--orvikIVAsr\n"
      "Content-Disposition: form-data; name=\"model\"\n"
      "\n"
      "sensevoice\n"
      "--orvikIVAsr--\n";
  EXPECT_EQ(sent[0].body, expected);
  // The frame around the recording has a fixed size for this type, 107 bytes before it and 86
  // after, so the 20 bytes of recording make a body of 213.
  EXPECT_EQ(sent[0].body.size(), recording.size() + 193);
  // The file name and the audit text say webm for a wav recording too; only the part's
  // Content-Type follows the argument.
  EXPECT_NE(sent[1].body.find("filename=\"speech.webm\"\nContent-Type: audio/x-wav\n\nab\n--"), std::string::npos);
  EXPECT_EQ(env.command_audit(),
            (AuditLines{{"api_summary", "interview_asr webm → 200"}, {"api_summary", "interview_asr webm → 200"}}));
}

TEST(AsrUpload, RecordingChecksComeFirstAndSendNothing) {
  InterviewEnv env;
  const std::string ok = base64_encode("abcd");
  struct Case {
    std::string base64;
    std::string type;
    std::string error;  // the whole text, or its beginning when it ends with ": "
  };
  // With a bad type and bad base64 together, the type is what gets reported. Blanks are trimmed
  // only at the ends, so the line feed (10) inside the fifth row's text is refused at offset 4,
  // and `-` (45) fails because only the standard alphabet is taken. In `YWJjZB==` the B (66)
  // carries bits that the single last byte cannot hold. Two blanks trim to nothing and count as an
  // empty recording, and 12582913 is one byte over 12 MiB.
  const std::vector<Case> cases = {
      {ok, "audio/webm;codecs=opus", "ARGS_INVALID: 不支持的录音格式 audio/webm;codecs=opus（需 webm/ogg/m4a/wav）"},
      {ok, " AUDIO/MPEG ", "ARGS_INVALID: 不支持的录音格式 audio/mpeg（需 webm/ogg/m4a/wav）"},
      {ok, "", "ARGS_INVALID: 不支持的录音格式 （需 webm/ogg/m4a/wav）"},
      {"not base64 at all!", "bad/type", "ARGS_INVALID: 不支持的录音格式 bad/type（需 webm/ogg/m4a/wav）"},
      {"YWJj\nZA==", "audio/ogg", "ARGS_INVALID: audio_base64 非法: Invalid symbol 10, offset 4."},
      {"-_8=", "audio/ogg", "ARGS_INVALID: audio_base64 非法: Invalid symbol 45, offset 0."},
      {"YWJjZA", "audio/ogg", "ARGS_INVALID: audio_base64 非法: Invalid input length."},
      {"YWJjZB==", "audio/ogg", "ARGS_INVALID: audio_base64 非法: Invalid last symbol 66, offset 5."},
      {"YW=jZA==", "audio/ogg", "ARGS_INVALID: audio_base64 非法: Invalid padding."},
      {"  ", "audio/wav", "ARGS_INVALID: 空录音"},
      {base64_encode(std::string(12582913, 'x')), "audio/mp4", "ARGS_INVALID: 录音超过 12MB 上限"},
  };
  {
    auto session = env.session();
    for (const auto& c : cases)
      EXPECT_EQ(session->call(upload(c.base64, c.type), kLargeUpload), (json{{"err", c.error}})) << c.error;
  }
  EXPECT_TRUE(env.backend.requests().empty());
  EXPECT_EQ(env.command_audit(), AuditLines{});
}

TEST(AsrUpload, TwelveMebibytesPass) {
  InterviewEnv env;
  env.backend.on(kRoute, Answer::json(200, {{"text", ""}}));
  // Exactly 12 * 1024 * 1024 bytes, so the limit itself is allowed; one byte more is refused in
  // the test above.
  const std::string recording(12582912, '\x5a');
  {
    auto session = env.session();
    EXPECT_EQ(session->call(upload(base64_encode(recording), "audio/m4a"), kLargeUpload),
              (json{{"ok", {{"text", ""}}}}));
  }
  ASSERT_EQ(env.backend.requests().size(), 1u);
  EXPECT_EQ(env.backend.requests()[0].body.size(), recording.size() + 192);  // "audio/m4a" is one byte shorter
}

// Each block changes one thing: a base that is not on the trusted list, no identity, and a base
// with a query, which would swallow a path appended to it. All three are refused before a request
// or an audit line is made.
TEST(AsrUpload, IdentityAndTrustAreRequiredAndRefusedSilently) {
  InterviewEnv env;
  const std::string ok = base64_encode("abcd");
  {
    auto session = env.session(true, "http://127.0.0.1:1");
    EXPECT_EQ(session->call(upload(ok)), (json{{"err", "PERMISSION_DENIED: origin 不在可信白名单"}}));
  }
  {
    auto session = env.session(false);
    EXPECT_EQ(session->call(upload(ok)), (json{{"err", "PERMISSION_DENIED: 未配置 cmdcenter 身份"}}));
  }
  {
    auto session = env.session(true, env.backend.base_url() + "/?a=b");
    EXPECT_EQ(session->call(upload(ok)), (json{{"err", "ARGS_INVALID: 地址越出基址下的 /api/v1/interview"}}));
  }
  EXPECT_TRUE(env.backend.requests().empty());
  EXPECT_EQ(env.command_audit(), AuditLines{});
}

TEST(AsrUpload, StatusTable) {
  InterviewEnv env;
  struct Row {
    Answer answer;
    json result;
    // Empty for 400, 401, 403 and 429: those refusals leave no line, while the successes and the
    // `OFFLINE` failures do.
    AuditLines audit;
  };
  // A success gives the parsed JSON, or the plain text when the body is not JSON. A 302 is not
  // followed and counts as a failure like 404. In the 500 row the body is a JSON string, whose
  // quotes and escaped line break are gone from the error.
  const std::vector<Row> rows = {
      {Answer::json(200, {{"text", "hello world"}, {"lang", "en"}}),
       {{"ok", {{"lang", "en"}, {"text", "hello world"}}}},
       {{"api_summary", "interview_asr webm → 200"}}},
      {Answer::reply(200), {{"ok", ""}}, {{"api_summary", "interview_asr webm → 200"}}},
      {Answer::reply(202, "queued"), {{"ok", "queued"}}, {{"api_summary", "interview_asr webm → 202"}}},
      {Answer::reply(302, "moved", {{"Location", "/x"}}),
       {{"err", "OFFLINE: HTTP 302 moved"}},
       {{"error", "interview_asr 失败 HTTP 302"}}},
      {Answer::json(400, {{"detail", "bad audio"}}),
       {{"err", "ARGS_INVALID: HTTP 400 {\"detail\":\"bad audio\"}"}},
       {}},
      {Answer::reply(401), {{"err", "PERMISSION_DENIED: HTTP 401 "}}, {}},
      {Answer::reply(403, "no"), {{"err", "PERMISSION_DENIED: HTTP 403 no"}}, {}},
      {Answer::reply(404), {{"err", "OFFLINE: HTTP 404 "}}, {{"error", "interview_asr 失败 HTTP 404"}}},
      {Answer::reply(409, "{}"), {{"err", "OFFLINE: HTTP 409 {}"}}, {{"error", "interview_asr 失败 HTTP 409"}}},
      {Answer::reply(429), {{"err", "RATE_LIMITED: 请求超限，请稍后再试"}}, {}},
      {Answer::reply(500, "\"模型\\n未就绪\""),
       {{"err", "OFFLINE: HTTP 500 模型未就绪"}},
       {{"error", "interview_asr 失败 HTTP 500"}}},
  };
  // All answers go on the same route, so the calls below must keep the order of the rows for each
  // to meet its own answer.
  for (const auto& row : rows) env.backend.on(kRoute, row.answer);
  AuditLines expected;
  {
    auto session = env.session();
    for (const auto& row : rows) {
      EXPECT_EQ(session->call(upload(base64_encode("clip"))), row.result) << row.result;
      expected.insert(expected.end(), row.audit.begin(), row.audit.end());
    }
  }
  EXPECT_EQ(env.command_audit(), expected);
}

}  // namespace
}  // namespace orvik::test
