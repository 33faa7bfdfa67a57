// The console's interview commands against the project's own interview
// service, both real programs: orvik-cmd on one side, orvik-interview-service
// on a loopback port on the other.
#include <gtest/gtest.h>

#include "core/base64.h"
#include "support/cmd_session.h"
#include "support/interview_answers.h"
#include "support/service_process.h"
#include "support/settings_env.h"
#include "support/speech_fixtures.h"

namespace orvik::test {
namespace {

using nlohmann::json;

// The whole-interview test streams answers 0 to 2 and sends the rest as whole turns, then compares
// the last turn_id with the size of this list, so answers can be added without touching the
// numbers there.
const std::vector<std::string>& kAnswers = kCoffeeShopAnswers;

// gtest builds a new fixture for each test, so no test sees another's sessions, projects or audit
// lines. Within one test, consoles share the same service_ and home_.
class ConsoleWithService : public ::testing::Test {
 protected:
  // Without a key, or with another one than the service's.
  std::unique_ptr<CmdSession> console(std::optional<std::string> key = kServiceKey) {
    std::map<std::string, std::string> env{{"ORVIK_DESKTOP_ALLOWED_LOCAL_PORTS", std::to_string(service_.port())}};
    // With nullopt the variable is left out of the map altogether, which is not the same as
    // passing an empty key.
    if (key) env["ORVIK_DESKTOP_TEST_KEY"] = *key;
    CmdOptions options = settings_cmd_options(home_, env);
    options.flags = {"--linger", "60"};
    auto session = std::make_unique<CmdSession>(options);
    // This command is audited like any other, so it comes first in the list that the recorded
    // speech test compares in full.
    json set = session->call(request("app_set_config", {{"patch", {{"apiBaseUrl", base()}}}}));
    EXPECT_TRUE(set.contains("ok")) << set;
    return session;
  }

  std::string base() const { return "http://127.0.0.1:" + std::to_string(service_.port()); }

  // The reply's value; a failure fails the test. A spoken turn under a
  // sanitizer on a busy machine takes well over the default bound.
  static json ok(CmdSession& console, const std::string& cmd, json args) {
    json reply = console.call(request(cmd, args), std::chrono::seconds(120));
    // EXPECT rather than ASSERT, since ASSERT needs a function returning void. After a failure the
    // caller gets a null json and the test runs on.
    EXPECT_TRUE(reply.contains("ok")) << cmd << " " << args.dump() << " → " << reply.dump().substr(0, 400);
    return reply.value("ok", json());
  }
  static json iv(CmdSession& console, const std::string& method, const std::string& path, json body = nullptr) {
    json args{{"method", method}, {"path", path}};
    // A null body leaves the "body" argument out, as for /plan and /export; an empty object is
    // still sent as a body.
    if (!body.is_null()) args["body"] = std::move(body);
    return ok(console, "interview_api", std::move(args));
  }

  // One streamed turn's frames, its "disconnected" frame last.
  static std::vector<json> stream_turn(CmdSession& console, json body, bool once = false) {
    // The command answers with a handle at once; the turn itself arrives later as "iv-turn-frame"
    // events carrying that handle, which tells its frames from those of other turns on the same
    // console.
    json handle = ok(console, "interview_turn_stream", {{"body", std::move(body)}, {"once", once}});
    std::vector<json> frames;
    bool ended = console.wait_for(
        [&](const std::vector<json>& lines) {
          // The predicate can run many times, and each run goes through the lines from the start.
          // Without the clear, frames gathered by an earlier run would be in the list twice.
          frames.clear();
          for (const auto& line : lines)
            if (line.value("event", "") == "iv-turn-frame" && line["payload"]["handleId"] == handle)
              frames.push_back(line["payload"]);
          // The empty check must come first, as back() on an empty vector is undefined.
          return !frames.empty() && frames.back()["event"] == "disconnected";
        },
        std::chrono::seconds(120));
    // A turn that runs out of time is recorded as a failure, and the frames seen so far are still
    // returned.
    EXPECT_TRUE(ended) << "turn " << handle << " did not end";
    return frames;
  }

  static std::vector<std::string> names(const std::vector<json>& frames) {
    std::vector<std::string> out;
    for (const auto& f : frames) out.push_back(f["event"]);
    return out;
  }

  // Joins kind and summary with a space, as in "api_summary interview_api POST /session → 200". It
  // reads from home_, not from a console, and the tests call finish() on theirs first.
  std::vector<std::string> audit_summaries() const {
    std::vector<std::string> out;
    for (const auto& line : audit_lines(home_)) out.push_back(line.value("kind", "") + " " + line.value("summary", ""));
    return out;
  }

  ServiceProcess service_{{"--board-step-ms", "0"}};
  TempHome home_;
};

// A whole interview: streamed and whole turns, a card edit, the plan, its
// export and the project it starts, then the project moved on the task board.
TEST_F(ConsoleWithService, AWholeInterviewAndItsProject) {
  // this-> is needed because the new variable hides the method: in its own initializer a bare
  // console would mean the variable.
  auto console = this->console();
  const json hello = iv(*console, "POST", "/session", {{"assistant_name", "Velka"}});
  const std::string s = hello.value("session_id", "");
  // Every later path and body is built from this id, so the test stops here if it is missing.
  ASSERT_FALSE(s.empty()) << hello;
  EXPECT_NE(hello["reply"].get<std::string>().find("Velka"), std::string::npos);

  // First answer spoken: every sentence's audio arrives as a frame of its own.
  std::vector<json> spoken = stream_turn(*console, {{"session_id", s}, {"text", kAnswers[0]}, {"modality", "text"}});
  std::vector<std::string> seen = names(spoken);
  // Stops the test before the end() - 2 and size() - 2 below could reach in front of a short list.
  ASSERT_GE(seen.size(), 5u);
  EXPECT_EQ(seen.front(), "turn.thinking");
  EXPECT_EQ(std::vector<std::string>(seen.end() - 2, seen.end()),
            (std::vector<std::string>{"turn.done", "disconnected"}));
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "turn.audio"), std::count(seen.begin(), seen.end(), "turn.sentence"));
  // The last frame, "disconnected", is left out because it carries a total instead. The others
  // count from 1, "frames" as a number and "seq" as a string: the frame at i = 0 has 1 and "1".
  for (std::size_t i = 0; i + 1 < spoken.size(); ++i) {
    EXPECT_EQ(spoken[i]["frames"], i + 1);
    EXPECT_EQ(spoken[i]["seq"], std::to_string(i + 1));
    if (spoken[i]["event"] == "turn.audio") {
      EXPECT_EQ(spoken[i]["data"]["data"].get<std::string>().rfind("UklGR", 0), 0u) << "a WAV file";
    }
  }
  // The total leaves out the closing frame itself: with 6 frames in the list it says 5.
  EXPECT_EQ(spoken.back()["data"], (json{{"frames", spoken.size() - 1}}));
  EXPECT_EQ(spoken[spoken.size() - 2]["data"]["cards_updated"][0]["slot"], "goal");

  // Two more streamed, silently, the first in one piece.
  EXPECT_EQ(names(stream_turn(*console, {{"session_id", s}, {"text", kAnswers[1]}, {"synth", false}}, true)),
            (std::vector<std::string>{"turn.thinking", "turn.reply.delta", "turn.sentence", "turn.track", "turn.reply",
                                      "turn.done", "disconnected"}));
  seen = names(stream_turn(*console, {{"session_id", s}, {"text", kAnswers[2]}, {"synth", false}}));
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "turn.audio"), 0);
  EXPECT_EQ(std::vector<std::string>(seen.end() - 2, seen.end()),
            (std::vector<std::string>{"turn.done", "disconnected"}));

  json last;
  // Starts at 3 because answers 0, 1 and 2 were streamed above. Both kinds of turn share one
  // count, so the turn sent for i = 3 is the fourth, and the last turn_id equals the number of
  // answers.
  for (std::size_t i = 3; i < kAnswers.size(); ++i)
    last = iv(*console, "POST", "/turn", {{"session_id", s}, {"text", kAnswers[i]}});
  EXPECT_EQ(last["turn_id"], kAnswers.size());
  EXPECT_EQ(last["ready"], true);
  // The edit names the revision it was made against: 1 matches, and the card moves on to 2.
  json edited = iv(*console, "PATCH", "/" + s + "/cards/scope",
                   {{"statement", "点单、取餐提醒和外卖"}, {"status", "confirmed"}, {"expected_revision", 1}});
  EXPECT_EQ(edited["card"]["revision"], 2);
  // Expects revision 1 again while the card is at 2. It goes through call() because iv() would
  // fail the test on an "err" reply; rfind with position 0 tests only the start of the message,
  // and a reply without "err" gives "" and fails.
  EXPECT_EQ(console
                ->call(request("interview_api",
                               {{"method", "PATCH"},
                                {"path", "/" + s + "/cards/scope"},
                                {"body", {{"statement", "x"}, {"status", "confirmed"}, {"expected_revision", 1}}}}))
                .value("err", "")
                .rfind("CONFLICT: {", 0),
            0u)
      << "a stale revision";
  // The plan shows the first edit's statement, so the refused one with "x" changed nothing.
  EXPECT_EQ(iv(*console, "POST", "/" + s + "/plan")["scope"], "点单、取餐提醒和外卖");
  EXPECT_EQ(iv(*console, "POST", "/" + s + "/export")["markdown"].get<std::string>().rfind("# 需求实施方案", 0), 0u);
  const std::string project = iv(*console, "POST", "/" + s + "/kickoff")["project"].value("id", "");
  ASSERT_EQ(project.rfind("cao_", 0), 0u) << project;

  const std::string p = "/projects/" + project;
  EXPECT_EQ(ok(*console, "cao_api", {{"path", "/projects"}})["projects"][0]["id"], project);
  EXPECT_EQ(ok(*console, "cao_api", {{"path", p}})["members"].size(), 5u);
  EXPECT_EQ(ok(*console, "cao_api", {{"method", "POST"}, {"path", p + "/pause"}})["project"]["status"], "paused");
  // Pausing a paused project is refused with 409, which cao_api reports as OFFLINE, where
  // interview_api reported its stale revision as CONFLICT.
  EXPECT_EQ(console->call(request("cao_api", {{"method", "POST"}, {"path", p + "/pause"}}))
                .value("err", "")
                .rfind("OFFLINE: HTTP 409 {", 0),
            0u)
      << "the task board has no conflict row";
  // Resumed first, so that the advance below starts from a running project.
  EXPECT_EQ(ok(*console, "cao_api", {{"method", "POST"}, {"path", p + "/resume"}})["project"]["status"], "running");
  EXPECT_EQ(ok(*console, "cao_api",
               {{"method", "POST"}, {"path", p + "/advance"}, {"body", {{"steps", 20}}}})["project"]["status"],
            "done");
  // The slash within the query value is escaped: docs%2Frequirements.md stands for
  // docs/requirements.md.
  EXPECT_NE(
      ok(*console, "cao_api", {{"path", p + "/file?path=docs%2Frequirements.md"}})["content"].get<std::string>().find(
          "能收到取餐提醒"),
      std::string::npos);

  EXPECT_EQ(iv(*console, "DELETE", "/" + s)["deleted"], true);
  // The same path gave a plan before the DELETE, so NOT_FOUND here comes from the session being
  // gone.
  EXPECT_EQ(console->call(request("interview_api", {{"method", "POST"}, {"path", "/" + s + "/plan"}}))
                .value("err", "")
                .rfind("NOT_FOUND: {", 0),
            0u);
  console->finish();

  auto lines = audit_summaries();
  // Each line is looked up anywhere in the audit, so order and additional lines don't matter. The
  // two pauses leave different kinds: "api_summary" for the 200, "error" for the 409. The 404 from
  // interview_api is still an "api_summary".
  for (const std::string& expected : std::vector<std::string>{
           "api_summary interview_api POST /session → 200", "api_summary interview_turn_stream POST /turn/stream → 200",
           "api_summary interview_api POST /" + s + "/kickoff → 200", "api_summary cao_api POST " + p + "/pause → 200",
           "error cao_api POST " + p + "/pause 失败 HTTP 409", "api_summary interview_api POST /" + s + "/plan → 404"})
    EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << expected;
}

// The page stops a turn it no longer wants: nothing more arrives for it,
// and the interview goes on.
TEST_F(ConsoleWithService, AnAbortedTurnSendsNothingMore) {
  auto console = this->console();
  const std::string s = iv(*console, "POST", "/session", json::object()).value("session_id", "");
  // Started through ok() and not stream_turn(), which would wait for a "disconnected" frame that
  // an aborted turn never sends.
  json handle = ok(*console, "interview_turn_stream", {{"body", {{"session_id", s}, {"text", kAnswers[0]}}}});
  EXPECT_EQ(ok(*console, "interview_turn_stream_abort", {{"handle", handle}}), true);
  // The first abort ended the turn, so a second one with the same handle finds nothing to stop and
  // answers false.
  EXPECT_EQ(ok(*console, "interview_turn_stream_abort", {{"handle", handle}}), false);
  // Frames may have arrived before the abort, so the test takes their count here and later checks
  // that it has not grown, instead of expecting none.
  std::size_t at_abort = console->events("iv-turn-frame").size();
  // The aborted turn keeps its number 1, so this one is 2. Waiting for its reply also gives late
  // frames of the first turn time to show up.
  EXPECT_EQ(iv(*console, "POST", "/turn", {{"session_id", s}, {"text", kAnswers[1]}})["turn_id"], 2);
  console->finish();
  EXPECT_EQ(console->events("iv-turn-frame").size(), at_abort);
  for (const auto& frame : console->events("iv-turn-frame")) EXPECT_NE(frame["event"], "disconnected");
}

// English speech made by espeak-ng comes back as its words, whether the
// recorder gave WebM or WAV, and from a clip glued from a stereo and a mono
// MP3 (the service goes by the bytes, not the type named).
TEST_F(ConsoleWithService, RecordedSpeechComesBackAsItsWords) {
  auto console = this->console();
  // The types are varied on purpose: one in mixed case, and an MP3 sent as audio/webm.
  for (const auto& [file, type] : {std::pair{"sentence.webm", "audio/webm"}, std::pair{"sentence-16k.wav", "Audio/WAV"},
                                   std::pair{"sentence-stereo-then-mono.mp3", "audio/webm"}}) {
    const std::string clip = speech_fixture(file);
    ASSERT_FALSE(clip.empty()) << file;
    json text = ok(*console, "interview_asr", {{"audioBase64", base64_encode(clip)}, {"contentType", type}});
    const std::string words = text.value("text", "");
    // Looks for single words rather than the whole sentence, so small differences in recognition
    // don't fail the test.
    EXPECT_NE(words.find("web"), std::string::npos) << file << ": " << text;
    EXPECT_NE(words.find("coffee shop"), std::string::npos) << file << ": " << text;
  }
  console->finish();
  // Compared as a whole, so an additional line or another order fails. All three summaries say
  // webm, also for the clip sent as Audio/WAV.
  EXPECT_EQ(audit_summaries(),
            (std::vector<std::string>{"authz app_set_config 已应用并持久化（字段白名单+类型严格校验通过）",
                                      "api_summary interview_asr webm → 200", "api_summary interview_asr webm → 200",
                                      "api_summary interview_asr webm → 200"}));
}

// The service's refusals of a missing or wrong key, as the page sees them.
TEST_F(ConsoleWithService, KeysTheServiceRefuses) {
  {
    auto console = this->console(std::nullopt);
    EXPECT_EQ(console->call(request("interview_api", {{"method", "GET"}, {"path", "/voices"}}))
                  .value("err", "")
                  .rfind("PERMISSION_DENIED: HTTP 401 {", 0),
              0u);
    // Without a key a turn stream is refused with a message that has no HTTP status in it, unlike
    // the 401 above, and the whole reply is compared.
    EXPECT_EQ(console->call(request("interview_turn_stream", {{"body", json::object()}})),
              (json{{"err", "PERMISSION_DENIED: 未配置 cmdcenter 身份"}}));
  }
  // The block above has ended the console without a key before this one starts on the same home_.
  auto console = this->console("another-key-000000");
  EXPECT_EQ(console->call(request("cao_api", {{"path", "/projects"}}))
                .value("err", "")
                .rfind("PERMISSION_DENIED: HTTP 403 {", 0),
            0u);
  // Four bytes are no real clip, yet the reply is the 403 for the key and not a complaint about
  // the audio.
  EXPECT_EQ(
      console->call(request("interview_asr", {{"audioBase64", base64_encode("RIFF")}, {"contentType", "audio/wav"}}))
          .value("err", "")
          .rfind("PERMISSION_DENIED: HTTP 403 {", 0),
      0u);
}

}  // namespace
}  // namespace orvik::test
