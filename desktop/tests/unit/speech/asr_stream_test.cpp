// The interview's speech-recognition stream through orvik-cmd, the way the
// page drives it, against loopback websocket peers written for the tests.
#include <gtest/gtest.h>

#include "core/base64.h"
#include "support/loopback_port.h"
#include "unit/speech/speech_env.h"

namespace orvik::test {
namespace {

using nlohmann::json;
using Kind = PeerMessage::Kind;

// Exercises the speech stream from both ends: a CmdSession issues the page's commands and collects
// the events, while a WsPeer plays the server and logs the request and messages it received. A
// base has to be set before a start, and a start that succeeds returns the handle that later
// commands and events carry. Events arrive on their own time, so tests wait for a named one before
// relying on what came earlier. This text is both what a stop must put on the wire and what the
// peers react to.
const std::string kStop = R"({"cmd":"stop"})";

// rfind with position 0 can match only at the very start, so the rest of the text is not searched.
bool starts_with(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// The whole road: the opening request, the start message, audio and stop
// messages out; every kind of server message in, each as the event its type
// names; a ping answered without an event; the close and its last event.
TEST(AsrStream, CarriesTheStreamBothWays) {
  // The server's side as a script. It greets before reading anything, then takes the start
  // message, so all that follows comes after the client's opening words.
  WsPeer peer([](PeerConnection& c) {
    c.accept();
    c.send_text(R"({"type":"ready"})");
    c.next();  // the start message
    c.send_text(R"({"type":"partial","text":"hel","extra":[1,{"b":2,"a":1}]})");
    // From here on come texts that name no usable type: not JSON, an object without a type, a type
    // that is no string, and a bare number. None of them may end the stream.
    c.send_text("not json");
    c.send_text(R"({"no":"type"})");
    c.send_text(R"({"type":5})");
    c.send_text("42");
    // The length is given because the first byte is zero and would end a plain C string. No event
    // in the expected list stands for this message: binary from the server is dropped.
    c.send_binary(std::string("\x00\x01", 2));
    c.ping("are-you-there");
    int stops = 0;
    // Ends when the connection has no more to give. The count rises only on stop messages, since
    // && skips it for the others, so "final" shows that both stops arrived.
    while (auto m = c.next())
      if (m->kind == Kind::Text && m->bytes == kStop && ++stops == 2) c.send_text(R"({"type":"final","text":"hello"})");
  });
  SpeechEnv env;
  const std::string frame_a("\x01\x02\x03", 3);
  // More than 125 bytes, so the websocket frame needs the longer form of its length field, which
  // the three bytes of frame_a do not.
  const std::string frame_b(6400, '\x7f');
  {
    CmdSession session(env.options(peer.port()));
    // Each part of this base is treated differently: the slash after "prefix" is not doubled, the
    // query stays and the key is joined to it with "&", and the fragment is dropped. The request
    // target checked below shows all of it.
    const std::string base = "http://127.0.0.1:" + std::to_string(peer.port()) + "/prefix/?tenant=a#frag";
    ASSERT_TRUE(session.call(set_base(base)).contains("ok"));
    // A null channel counts as none given: the stream opens on the usual path and the start
    // message carries only the persona.
    EXPECT_EQ(session.call(asr_start({{"channel", nullptr}, {"persona", {{"b", 1}, {"a", {{"d", 1}, {"c", 2}}}}}})),
              ok(1));
    EXPECT_EQ(session.call(asr_audio(1, base64_encode(frame_a))), ok(true));
    // Space around the base64 is accepted; the peer must still receive exactly the 6400 bytes.
    EXPECT_EQ(session.call(asr_audio(1, " " + base64_encode(frame_b) + "\n")), ok(true));
    EXPECT_EQ(session.call(asr_stop(1)), ok(true));
    EXPECT_EQ(session.call(asr_stop(1)), ok(true));
    // Everything the peer says has arrived once its last message has, so closing now cannot cut
    // the expected list short.
    ASSERT_TRUE(wait_event(session, "iv-asr-frame", 1, "asr.final"));
    EXPECT_EQ(session.call(asr_close(1)), ok(true));
    ASSERT_TRUE(wait_event(session, "iv-asr-frame", 1, "asr.disconnected"));
    // After the last event the handle is gone: a repeated close is harmless and answers false,
    // while audio and stop are errors.
    EXPECT_EQ(session.call(asr_close(1)), ok(false));
    EXPECT_EQ(session.call(asr_audio(1, "AAEC")), err("NOT_FOUND: asr 会话不存在或已结束"));
    EXPECT_EQ(session.call(asr_stop(1)), err("NOT_FOUND: asr 会话不存在或已结束"));

    std::vector<json> frames = frames_of(session.lines(), "iv-asr-frame", 1);
    // A type that is a string becomes "asr." plus its name. JSON without one becomes "asr.error"
    // with the data unchanged, even the bare 42, and text that is no JSON is wrapped as a message.
    // Seven texts and the closing event make eight; the binary message and the ping add none.
    const std::vector<std::pair<std::string, json>> expected = {
        {"asr.ready", {{"type", "ready"}}},
        {"asr.partial", {{"type", "partial"}, {"text", "hel"}, {"extra", {1, {{"a", 1}, {"b", 2}}}}}},
        {"asr.error", {{"message", "not json"}, {"type", "error"}}},
        {"asr.error", {{"no", "type"}}},
        {"asr.error", {{"type", 5}}},
        {"asr.error", 42},
        {"asr.final", {{"type", "final"}, {"text", "hello"}}},
        {"asr.disconnected", json::object()},
    };
    // Asserted before the loop, which indexes both lists by the same position.
    ASSERT_EQ(frames.size(), expected.size()) << json(frames).dump();
    for (std::size_t i = 0; i < frames.size(); ++i) {
      EXPECT_EQ(frames[i],
                (json{{"data", expected[i].second}, {"event", expected[i].first}, {"handleId", 1}, {"seq", nullptr}}));
    }
  }

  // The peer fills its log on its own time, so it is read only once the connection has ended;
  // otherwise the close or the last messages could be missing.
  ASSERT_TRUE(peer.wait_for([](const auto& log) { return log.size() == 1 && log[0].ended; }));
  const PeerLog log = peer.log()[0];
  EXPECT_EQ(log.target, "/prefix" + kAsrPath + "?tenant=a&key=" + kSpeechKey);
  std::vector<std::string> names;
  for (const auto& [name, value] : log.headers) names.push_back(name);
  // The whole list is compared, so an added header fails the test as much as a missing one.
  EXPECT_EQ(names,
            (std::vector<std::string>{"Host", "Connection", "Upgrade", "Sec-WebSocket-Version", "Sec-WebSocket-Key"}));
  EXPECT_EQ(log.header("Host"), "127.0.0.1:" + std::to_string(peer.port()));
  EXPECT_EQ(log.header("Connection"), "Upgrade");
  EXPECT_EQ(log.header("Upgrade"), "websocket");
  EXPECT_EQ(log.header("Sec-WebSocket-Version"), "13");
  auto nonce = base64_decode(log.header("Sec-WebSocket-Key").value_or(""));
  ASSERT_TRUE(nonce);
  // The value differs from run to run, so only its decoded length is checked; the websocket
  // protocol asks for 16 bytes.
  EXPECT_EQ(nonce->size(), 16u);
  // Object keys come out sorted, "a" before "b" and "c" before "d", whatever order the command
  // gave them in.
  const std::vector<PeerMessage> sent = {
      {Kind::Text, R"({"cmd":"start","persona":{"a":{"c":2,"d":1},"b":1}})"},
      {Kind::Pong, "are-you-there"},
      {Kind::Binary, frame_a},
      {Kind::Binary, frame_b},
      {Kind::Text, kStop},
      {Kind::Text, kStop},
  };
  std::vector<PeerMessage> got = log.messages;
  // The pong goes out when the ping is read, wherever that falls among the rest.
  std::stable_partition(got.begin(), got.end(), [](const PeerMessage& m) { return m.kind != Kind::Pong; });
  // The same move on the expected side: start, pong, a, b, stop, stop becomes start, a, b, stop,
  // stop, pong. The partition is stable, so the order of the other messages is still compared.
  std::vector<PeerMessage> want = sent;
  std::stable_partition(want.begin(), want.end(), [](const PeerMessage& m) { return m.kind != Kind::Pong; });
  EXPECT_EQ(got, want);
  EXPECT_TRUE(log.closed) << "the close handshake";

  const auto audit = env.audit();
  EXPECT_EQ(audit, (std::vector<std::pair<std::string, std::string>>{
                       {"authz", "app_set_config 已应用并持久化（字段白名单+类型严格校验通过）"},
                       {"api_summary", "iv_asr_stream_start ws 已连接"}}));
  // The key travels in the request's query, so this guards against the address being written to
  // the audit file.
  EXPECT_EQ(read_text(audit_file(env.home)).find(kSpeechKey), std::string::npos);
}

// Every refused start, in the order the checks run, in one runner: none
// registers a session, and only the untrusted base is audited.
TEST(AsrStream, RefusedStartsLeaveNothingBehind) {
  // The path chosen by each case's base decides how the peer behaves: refuse the upgrade, leave it
  // unanswered, or accept it.
  WsPeer peer([](PeerConnection& c) {
    if (starts_with(c.target(), "/refuse403/")) return c.refuse(403);
    if (starts_with(c.target(), "/refuse401/")) return c.refuse(401);
    if (starts_with(c.target(), "/silent/")) return c.hold();
    c.accept();
    c.read_until_end();
  });
  SpeechEnv env;
  // Ports nothing listens on.
  const LoopbackPort closed(LoopbackPort::Listen::no), other_closed(LoopbackPort::Listen::no);
  const std::uint16_t nobody = closed.port();
  const std::string here = "http://127.0.0.1:" + std::to_string(peer.port());
  // Its port is left out of the allowed list below. The query is there to show that the audit line
  // leaves it out.
  const std::string untrusted = other_closed.base_url() + "/x?q=1";
  const std::string connect_failed = "OFFLINE: asr ws 连接失败: ";
  struct Case {
    std::string base;  // empty: as before
    json args;
    std::string error;  // a prefix for the argument glue's text
  };
  // The order matters: the first case sets a good base, which the next two keep, so theirs can
  // fail only over the channel. Names are matched exactly, as "ASR" in capitals is unknown.
  const Case cases[] = {
      {here, {{"channel", "ASR"}}, "ARGS_INVALID: 未知通道 ASR"},
      {"", {{"channel", ""}}, "ARGS_INVALID: 未知通道 "},
      {"", {{"channel", 5}}, "invalid args `channel` for command `iv_asr_stream_start`"},
      {untrusted, json::object(), "PERMISSION_DENIED: origin 不在可信白名单"},
      {"http://127.0.0.1:" + std::to_string(nobody), json::object(), connect_failed + "Connection refused"},
      {here + "/refuse403/", json::object(), connect_failed + "HTTP 403 Forbidden"},
      {here + "/refuse401/", {{"channel", "seeduplex"}}, connect_failed + "HTTP 401 Unauthorized"},
      {here + "/silent/", json::object(), connect_failed + "The socket was closed due to a timeout"},
  };
  // The port nobody listens on is allowed on purpose: its case has to pass the trust check to fail
  // at connecting instead.
  auto options = env.options(
      peer.port(), {{"ORVIK_DESKTOP_ALLOWED_LOCAL_PORTS", std::to_string(peer.port()) + "," + std::to_string(nobody)}},
      {"--ws-limits", "1000", "1000"});
  {
    CmdSession session(options);
    for (const Case& c : cases) {
      if (!c.base.empty()) {
        ASSERT_TRUE(session.call(set_base(c.base)).contains("ok")) << c.base;
      }
      json reply = session.call(asr_start(c.args));
      ASSERT_TRUE(reply.contains("err")) << c.args << " " << reply;
      EXPECT_TRUE(starts_with(reply["err"], c.error)) << reply["err"] << " for " << c.base << " " << c.args;
    }
    ASSERT_TRUE(session.call(set_base(here)).contains("ok"));
    // Handle 1 after eight refused starts shows that none of them used up a number.
    EXPECT_EQ(session.call(asr_start({{"channel", "seeduplex"}})), ok(1)) << "the first session that opened";
    EXPECT_EQ(session.call(asr_close(1)), ok(true));
  }
  std::vector<std::pair<std::string, std::string>> audit;
  // Every change of base writes its own line; these are taken out so that what remains concerns
  // the starts alone.
  for (auto& line : env.audit())
    if (!starts_with(line.second, "app_set_config")) audit.push_back(line);
  // Starts with bad arguments or a failed connection leave no line. The untrusted base is cut at
  // "?", so ".../x?q=1" is written as ".../x".
  EXPECT_EQ(audit, (std::vector<std::pair<std::string, std::string>>{
                       {"authz", "iv_asr_stream_start 拒绝：API base 不在可信白名单（" +
                                     untrusted.substr(0, untrusted.find('?')) + "）"},
                       {"api_summary", "iv_asr_stream_start ws 已连接"}}));
  auto log = peer.log();
  // Only the 403, 401 and silent cases and the final good start reach this peer. The three bad
  // channels and the untrusted base stop earlier, and one case goes to the other port.
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[1].target, "/refuse401/api/v1/interview/seeduplex/stream?key=" + kSpeechKey);
  // The last connection is the one that opened, and its channel's name stands in the path.
  EXPECT_EQ(log[3].target, "/api/v1/interview/seeduplex/stream?key=" + kSpeechKey);
}

// Two streams at once: each has its own handle, connection and queue, and
// ending one leaves the other running.
TEST(AsrStream, TwoStreamsAtOnceStayApart) {
  WsPeer peer([](PeerConnection& c) {
    c.accept();
    // Sends the request's target back, so each stream's first event tells which connection it came
    // through.
    c.send_text(json{{"type", "ready"}, {"target", c.target()}}.dump());
    while (auto m = c.next())
      if (m->bytes == kStop) c.send_text(R"({"type":"final"})");
  });
  SpeechEnv env;
  const std::string here = "http://127.0.0.1:" + std::to_string(peer.port());
  CmdSession session(env.options(peer.port()));
  ASSERT_TRUE(session.call(set_base(here + "/one/")).contains("ok"));
  ASSERT_EQ(session.call(asr_start()), ok(1));
  // The base changes while the first stream is open; that stream must keep the connection it was
  // opened with.
  ASSERT_TRUE(session.call(set_base(here + "/two/")).contains("ok"));
  ASSERT_EQ(session.call(asr_start()), ok(2));
  EXPECT_EQ(session.call(asr_audio(1, base64_encode("one"))), ok(true));
  EXPECT_EQ(session.call(asr_audio(2, base64_encode("two"))), ok(true));
  EXPECT_EQ(session.call(asr_close(1)), ok(true));
  ASSERT_TRUE(wait_event(session, "iv-asr-frame", 1, "asr.disconnected"));
  // Sent after the first stream has ended: the reply shows that the second still carries messages
  // both ways.
  EXPECT_EQ(session.call(asr_stop(2)), ok(true));
  ASSERT_TRUE(wait_event(session, "iv-asr-frame", 2, "asr.final"));
  // Counted only after "final" has come, so an end wrongly passed on from the first stream has had
  // time to appear.
  EXPECT_EQ(count_event(frames_of(session.lines(), "iv-asr-frame", 2), "asr.disconnected"), 0u);
  EXPECT_EQ(session.call(asr_close(2)), ok(true));
  ASSERT_TRUE(wait_event(session, "iv-asr-frame", 2, "asr.disconnected"));

  for (std::uint64_t h : {1, 2}) {
    auto frames = frames_of(session.lines(), "iv-asr-frame", h);
    ASSERT_FALSE(frames.empty());
    // These bases have no query, so the key opens one with "?" where the first test joined it with
    // "&".
    EXPECT_EQ(frames[0]["data"]["target"], (h == 1 ? "/one" : "/two") + kAsrPath + "?key=" + kSpeechKey);
  }
  auto log = peer.log();
  ASSERT_EQ(log.size(), 2u);
  // The first start had returned before the second was made, so the log's order matches the
  // handles. Each connection holds its own audio and none of the other's.
  EXPECT_EQ(log[0].of_kind(Kind::Binary), (std::vector<PeerMessage>{{Kind::Binary, "one"}}));
  EXPECT_EQ(log[1].of_kind(Kind::Binary), (std::vector<PeerMessage>{{Kind::Binary, "two"}}));
}

}  // namespace
}  // namespace orvik::test
