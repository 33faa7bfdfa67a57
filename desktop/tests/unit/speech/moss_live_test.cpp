// The realtime speech session through orvik-cmd against a loopback TLS peer
// standing in for the service (the runner's --moss-endpoint), trusted through
// the test authority.
#include <gtest/gtest.h>

#include "core/base64.h"
#include "unit/speech/speech_env.h"

namespace orvik::test {
namespace {

using nlohmann::json;
using Kind = PeerMessage::Kind;

const std::string kNoSession = "NOT_FOUND: moss 会话不存在或已结束";
const std::string kNotConfigured = "PERMISSION_DENIED: MOSS_API_KEY 未配置（宿主 env）";

// The host is the name localhost rather than an address, because the peers' certificates are
// issued for that name.
std::string endpoint(std::uint16_t port, const std::string& scheme = "wss") {
  return scheme + "://localhost:" + std::to_string(port) + kMossPath;
}

// ok() takes a plain json, which sorts its keys, so a comparison with this value says nothing
// about the order of the members in the reply. The key test checks that order on the raw text.
json status(std::size_t active, bool configured) {
  return ok(nlohmann::ordered_json{{"active", active}, {"configured", configured}, {"model", "moss-live-1.0"}});
}

TEST(MossLive, TheKeyComesFreshFromTheEnvironment) {
  SpeechEnv env;
  // The peer refuses every opening request with a 500. A start that gets as far as connecting thus
  // fails with a different error from one stopped for want of a key, and neither leaves a session
  // behind.
  WsPeer peer([](PeerConnection& c) { c.refuse(500); }, env.ca.issue({"localhost"}));
  // nullopt leaves the variable unset. An empty value or one of whitespace alone, U+3000 included,
  // counts as no key, and whitespace around a real key is trimmed before it goes into the header.
  const std::pair<std::optional<std::string>, bool> cases[] = {
      {std::nullopt, false}, {"", false}, {" \t\u3000 ", false}, {"\u3000 " + kMossKey + "\t", true}};
  // Each case needs a runner of its own, since the key is handed over in the environment the
  // process starts with. The home is shared, so the audit lines of all the runs add up.
  for (const auto& [key, configured] : cases) {
    auto options = env.options(peer.port(), {}, {"--moss-endpoint", endpoint(peer.port())});
    if (key) options.env["MOSS_API_KEY"] = *key;
    CmdSession session(options);
    EXPECT_EQ(session.call(moss_status()), status(0, configured));
    EXPECT_EQ(session.call(moss_start()),
              err(configured ? "OFFLINE: moss ws 连接失败: HTTP 500 Internal Server Error" : kNotConfigured));
    // A failed start must not stay counted as active, whichever way it failed.
    EXPECT_EQ(session.call(moss_status()), status(0, configured));
  }
  auto run = run_cmd({moss_status()}, env.options(peer.port()));
  ASSERT_EQ(run.texts.size(), 1u);
  EXPECT_EQ(run.texts[0], R"({"ok":{"active":0,"configured":false,"model":"moss-live-1.0"}})")
      << "members in their order";
  auto log = peer.log();
  // Of the four starts, the three without a usable key must stop before they open a connection, so
  // the peer has seen just the last one.
  ASSERT_EQ(log.size(), 1u) << "no connection without a key";
  EXPECT_EQ(log[0].header("Authorization"), "Bearer " + kMossKey) << "trimmed";
  // Two status calls in each of the four cases and one in the separate run make 2 * 4 + 1 = 9
  // lines. The comparison adds 1 for a summary with that prefix and 0 for another.
  std::size_t status_lines = 0;
  for (const auto& [kind, summary] : env.audit()) {
    status_lines += summary.rfind("moss_live_status configured=", 0) == 0;
    EXPECT_NE(summary.find("configured="), std::string::npos) << "a failed start writes nothing: " << summary;
  }
  EXPECT_EQ(status_lines, 9u);
}

// The whole road over TLS: the opening request with the key, the attach
// message, allowed actions with their keys sorted at every level, audio,
// every kind of service message as its event, a ping answered, and the stop
// with its last event. The handle counts apart from the other kind's.
TEST(MossLive, CarriesTheSessionBothWays) {
  SpeechEnv env;
  // One peer serves both kinds and tells them apart by the request target. A recognition
  // connection is just read to its end, which keeps its session open while the realtime one goes
  // through its script.
  WsPeer peer(
      [](PeerConnection& c) {
        c.accept();
        if (c.target().rfind(kAsrPath, 0) == 0) return c.read_until_end();
        c.next();  // the attach message
        c.send_text(R"({"event":"session_attached"})");
        c.send_text(R"({"event":"","action":"response.created","id":3})");
        c.send_text(R"({"event":5,"action":""})");
        c.send_text("not json");
        c.send_text("7");
        c.send_text("[1,2]");
        c.send_binary("");
        // The length is given because the first byte is zero: built from the bare literal, the
        // string would be empty.
        c.send_binary(std::string("\x00\xff\x10", 3));
        c.ping("pp");
        c.read_until_end();
      },
      env.ca.issue({"localhost"}));
  const std::string here = "https://localhost:" + std::to_string(peer.port());
  // The API base is https here, so its origin has to be in the trusted list; this is written
  // before the runner starts.
  env.trust({here});
  // The array under z holds an object, so the expected text further down covers sorted keys inside
  // an array as well as in nested objects.
  const json update{{"action", "session.update"},
                    {"session", {{"persona", {{"prompt", "p"}, {"name", "Quenna"}}}}},
                    {"z", {{{"b", 1}, {"a", 2}}}}};
  {
    CmdSession session(
        env.options(peer.port(), {{"MOSS_API_KEY", kMossKey}}, {"--moss-endpoint", endpoint(peer.port())}));
    ASSERT_TRUE(session.call(set_base(here)).contains("ok"));
    // Starting the recognition session first does two things: it takes handle 1 of its own kind,
    // so the realtime start must also answer 1, and it makes the realtime connection the second
    // entry in the peer's log.
    ASSERT_EQ(session.call(asr_start()), ok(1));
    EXPECT_EQ(session.call(moss_status()), status(0, true));
    ASSERT_EQ(session.call(moss_start()), ok(1)) << "the first of its kind";
    EXPECT_EQ(session.call(moss_status()), status(1, true));
    ASSERT_TRUE(wait_event(session, "iv-moss-frame", 1, "moss.audio"));
    EXPECT_EQ(session.call(moss_send(1, update)), ok(true));
    EXPECT_EQ(session.call(moss_send(1, {{"action", "mic_state"}, {"enabled", true}})), ok(true));
    EXPECT_EQ(session.call(moss_audio(1, base64_encode("pcm"))), ok(true));
    EXPECT_EQ(session.call(moss_stop(1)), ok(true));
    // Stopping a handle that is already gone is no error but answers false, while audio and
    // actions for it answer NOT_FOUND.
    EXPECT_EQ(session.call(moss_stop(1)), ok(false));
    ASSERT_TRUE(wait_event(session, "iv-moss-frame", 1, "moss.disconnected"));
    EXPECT_EQ(session.call(moss_status()), status(0, true));
    EXPECT_EQ(session.call(moss_audio(1, "AAEC")), err(kNoSession));
    EXPECT_EQ(session.call(moss_send(1, {{"action", "mic_state"}})), err(kNoSession));
    EXPECT_EQ(session.call(asr_close(1)), ok(true)) << "the other kind's handle 1 is its own";

    auto frames = frames_of(session.lines(), "iv-moss-frame", 1);
    // The event name is the message's event if that is a non-empty string, else its action under
    // the same rule, else moss.event. Text that is not JSON is wrapped under raw. Binary messages
    // become base64: the bytes 00 FF 10 split into the six-bit values 0, 15, 60, 16, which are
    // AP8Q. The ping must add no event.
    const std::vector<std::pair<std::string, json>> expected = {
        {"session_attached", {{"event", "session_attached"}}},
        {"response.created", {{"event", ""}, {"action", "response.created"}, {"id", 3}}},
        {"moss.event", {{"event", 5}, {"action", ""}}},
        {"moss.event", {{"raw", "not json"}}},
        {"moss.event", 7},
        {"moss.event", {1, 2}},
        {"moss.audio", {{"b64", ""}}},
        {"moss.audio", {{"b64", "AP8Q"}}},
        {"moss.disconnected", json::object()},
    };
    // This has to stop the test on a mismatch, because the loop below indexes both lists with the
    // same i.
    ASSERT_EQ(frames.size(), expected.size()) << json(frames).dump();
    for (std::size_t i = 0; i < frames.size(); ++i)
      EXPECT_EQ(frames[i],
                (json{{"data", expected[i].second}, {"event", expected[i].first}, {"handleId", 1}, {"seq", nullptr}}));
  }
  // The peer logs on its own side of the connection, so its record is complete once the connection
  // has ended. The size is tested first, as log[1] does not exist before the second connection.
  ASSERT_TRUE(peer.wait_for([](const auto& log) { return log.size() == 2 && log[1].ended; }));
  const PeerLog log = peer.log()[1];
  EXPECT_EQ(log.target, kMossPath);
  // The full list is compared in order, so a header added, dropped or moved fails the test.
  std::vector<std::string> names;
  for (const auto& [name, value] : log.headers) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"Host", "Connection", "Upgrade", "Sec-WebSocket-Version",
                                             "Sec-WebSocket-Key", "Authorization"}));
  EXPECT_EQ(log.header("Host"), "localhost:" + std::to_string(peer.port()));
  EXPECT_EQ(log.header("Authorization"), "Bearer " + kMossKey);
  EXPECT_EQ(
      log.of_kind(Kind::Text),
      (std::vector<PeerMessage>{
          {Kind::Text, R"({"action":"attach_session"})"},
          {Kind::Text,
           R"({"action":"session.update","session":{"persona":{"name":"Quenna","prompt":"p"}},"z":[{"a":2,"b":1}]})"},
          {Kind::Text, R"({"action":"mic_state","enabled":true})"}}));
  // The service gets the decoded bytes in a binary message, not the base64 text the command was
  // given.
  EXPECT_EQ(log.of_kind(Kind::Binary), (std::vector<PeerMessage>{{Kind::Binary, "pcm"}}));
  EXPECT_EQ(log.of_kind(Kind::Pong), (std::vector<PeerMessage>{{Kind::Pong, "pp"}})) << "answered once";
  EXPECT_TRUE(log.closed);

  // The key goes into the Authorization header but must not reach the audit file.
  EXPECT_EQ(read_text(audit_file(env.home)).find(kMossKey), std::string::npos);
  std::size_t connected = 0;
  for (const auto& [kind, summary] : env.audit()) connected += summary == "moss_live_start ws 已连接 moss-live-1.0";
  EXPECT_EQ(connected, 1u);
}

// Two sessions at once: each its own handle, connection and queue, counted
// by the status while registered; stopping one leaves the other running.
TEST(MossLive, TwoSessionsAtOnceStayApart) {
  SpeechEnv env;
  WsPeer peer(
      [](PeerConnection& c) {
        c.accept();
        // Each binary message is sent back as a heard event on the connection it came in on, so
        // audio routed to the wrong session would show up under the wrong handle. The loop ends
        // when next() yields no message.
        while (auto m = c.next())
          if (m->kind == Kind::Binary) c.send_text(json{{"event", "heard"}, {"bytes", m->bytes}}.dump());
      },
      env.ca.issue({"localhost"}));
  CmdSession session(
      env.options(peer.port(), {{"MOSS_API_KEY", kMossKey}}, {"--moss-endpoint", endpoint(peer.port())}));
  ASSERT_EQ(session.call(moss_start()), ok(1));
  ASSERT_EQ(session.call(moss_start()), ok(2));
  EXPECT_EQ(session.call(moss_status()), status(2, true));
  EXPECT_EQ(session.call(moss_audio(1, base64_encode("one"))), ok(true));
  EXPECT_EQ(session.call(moss_audio(2, base64_encode("two"))), ok(true));
  ASSERT_TRUE(wait_event(session, "iv-moss-frame", 1, "heard"));
  ASSERT_TRUE(wait_event(session, "iv-moss-frame", 2, "heard"));
  EXPECT_EQ(session.call(moss_stop(1)), ok(true));
  ASSERT_TRUE(wait_event(session, "iv-moss-frame", 1, "moss.disconnected"));
  EXPECT_EQ(session.call(moss_status()), status(1, true));
  EXPECT_EQ(session.call(moss_audio(2, base64_encode("still"))), ok(true));
  // wait_event would return at once here, since the first heard event for handle 2 is already
  // among the lines. Waiting for a count of two makes sure the audio sent after the other
  // session's stop has come back.
  ASSERT_TRUE(session.wait_for([](const std::vector<json>& lines) {
    auto frames = frames_of(lines, "iv-moss-frame", 2);
    return count_event(frames, "heard") == 2;
  }));
  EXPECT_EQ(count_event(frames_of(session.lines(), "iv-moss-frame", 2), "moss.disconnected"), 0u);
  EXPECT_EQ(session.call(moss_stop(2)), ok(true));
  ASSERT_TRUE(wait_event(session, "iv-moss-frame", 2, "moss.disconnected"));
  EXPECT_EQ(session.call(moss_status()), status(0, true));

  // The contents are compared as well as the counts: handle 1 heard one, handle 2 heard two and
  // then still.
  for (std::uint64_t h : {1, 2}) {
    std::vector<std::string> heard;
    for (const auto& f : frames_of(session.lines(), "iv-moss-frame", h))
      if (f["event"] == "heard") heard.push_back(f["data"]["bytes"]);
    const std::vector<std::string> want =
        h == 1 ? std::vector<std::string>{"one"} : std::vector<std::string>{"two", "still"};
    EXPECT_EQ(heard, want) << h;
  }
  EXPECT_EQ(peer.log().size(), 2u);
}

// The action is checked before the session is looked up; only the allowed
// names pass, compared exactly.
TEST(MossLive, SendTakesOnlyAllowedActions) {
  SpeechEnv env;
  std::vector<json> requests;
  // No session with handle 99 exists, so a refused action answers ARGS_INVALID and an allowed one
  // gets on to NOT_FOUND. Case and a trailing space both count as differences. A missing action
  // name, or one that is not a string, is quoted in the error as empty.
  const std::pair<json, std::string> cases[] = {
      {{{"action", "Session.Update"}}, "ARGS_INVALID: action 不在白名单（Session.Update）"},
      {{{"action", "response.create"}}, "ARGS_INVALID: action 不在白名单（response.create）"},
      {{{"action", "mic_state "}}, "ARGS_INVALID: action 不在白名单（mic_state ）"},
      {{{"enabled", true}}, "ARGS_INVALID: action 不在白名单（）"},
      {{{"action", 5}}, "ARGS_INVALID: action 不在白名单（）"},
      {json::array({"mic_state"}), "ARGS_INVALID: action 需为对象"},
      {"mic_state", "ARGS_INVALID: action 需为对象"},
      {nullptr, "ARGS_INVALID: action 需为对象"},
  };
  for (const auto& [action, error] : cases) requests.push_back(moss_send(99, action));
  const char* allowed[] = {
      "mic_state",          "session.update",        "media.configure",        "playback.stopped",
      "playback.completed", "client_context.update", "media.output.configure", "playback.chunk.completed"};
  for (const char* name : allowed) requests.push_back(moss_send(99, {{"action", name}}));
  // Leaving the argument out altogether is a different error from passing null, which the table
  // above expects to be refused as not an object. This request goes last, so its reply is the one
  // i points to after both loops.
  requests.push_back(request("moss_live_send", {{"handle", 99}}));
  auto replies = run_cmd(requests, env.options(0, {{"MOSS_API_KEY", kMossKey}})).replies();
  ASSERT_EQ(replies.size(), requests.size());
  std::size_t i = 0;
  for (const auto& [action, error] : cases) EXPECT_EQ(replies[i++], err(error)) << action;
  for (const char* name : allowed) EXPECT_EQ(replies[i++], err(kNoSession)) << name;
  EXPECT_EQ(replies[i]["err"].get<std::string>().rfind("invalid args `action`", 0), 0u) << replies[i];
}

}  // namespace
}  // namespace orvik::test
