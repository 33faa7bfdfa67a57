// Both speech websockets against Python's websockets (Debian's package), an
// implementation nobody here wrote, over plain TCP and over TLS.
#include <gtest/gtest.h>

#include "core/base64.h"
#include "support/python_peer.h"
#include "unit/speech/speech_env.h"

namespace orvik::test {
namespace {

using nlohmann::json;

// Keeps the order and the repeats of the frames, so comparing the result with a full list also
// catches an extra or misplaced event.
std::vector<std::string> events_of(const std::vector<json>& frames) {
  std::vector<std::string> out;
  for (const auto& f : frames) out.push_back(f["event"]);
  return out;
}

TEST(SpeechInterop, PythonWebsocketsAsThePeer) {
  SpeechEnv env;
  ServerIdentity identity = env.ca.issue({"localhost"});
  // The certificate and key must be on disk before the TLS peer is constructed, since it gets only
  // their paths as arguments.
  write_text(env.folder.path() / "peer.pem", identity.certificate);
  write_text(env.folder.path() / "peer.key", identity.key);
  PythonPeer plain;
  PythonPeer tls({"--tls", (env.folder.path() / "peer.pem").string(), (env.folder.path() / "peer.key").string()});
  const std::string secure_base = "https://localhost:" + std::to_string(tls.port());
  env.trust({secure_base});
  CmdSession session(
      env.options(plain.port(), {{"MOSS_API_KEY", kMossKey}},
                  {"--moss-endpoint", "wss://localhost:" + std::to_string(tls.port()) + kMossPath + "&echo=1"}));

  // Recognition over plain TCP: start, the peer's ping answered, audio, stop.
  ASSERT_TRUE(session.call(set_base("http://127.0.0.1:" + std::to_string(plain.port()))).contains("ok"));
  ASSERT_EQ(session.call(asr_start({{"persona", {{"name", "Quenna"}}}})), ok(1));
  // Waiting here, before stop is sent, puts asr.pong ahead of asr.final in the list compared
  // below.
  ASSERT_TRUE(wait_event(session, "iv-asr-frame", 1, "asr.pong")) << "the peer's ping was answered";
  // The chunks are 6400 bytes of a, then b, then c. The final frame must report 3 * 6400 = 19200
  // bytes, the decoded size and not that of the longer base64 text.
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(session.call(asr_audio(1, base64_encode(std::string(6400, 'a' + i)))), ok(true));
  EXPECT_EQ(session.call(asr_stop(1)), ok(true));
  ASSERT_TRUE(wait_event(session, "iv-asr-frame", 1, "asr.final"));
  EXPECT_EQ(session.call(asr_close(1)), ok(true));
  ASSERT_TRUE(wait_event(session, "iv-asr-frame", 1, "asr.disconnected"));
  // The lines are read only after asr.disconnected has arrived, so the list covers the stream from
  // its first event to its last.
  auto frames = frames_of(session.lines(), "iv-asr-frame", 1);
  EXPECT_EQ(events_of(frames),
            (std::vector<std::string>{"asr.ready", "asr.started", "asr.pong", "asr.final", "asr.disconnected"}))
      << "its binary frame makes no event";
  EXPECT_EQ(frames[0]["data"]["path"], kAsrPath + "?key=" + kSpeechKey);
  EXPECT_EQ(frames[1]["data"]["persona"], (json{{"name", "Quenna"}}));
  EXPECT_EQ(frames[3]["data"], (json{{"type", "final"}, {"frames", 3}, {"bytes", 19200}}));

  // Recognition over TLS.
  ASSERT_TRUE(session.call(set_base(secure_base)).contains("ok"));
  // The channel selects another path on the server, which the first frame reports back. The handle
  // is 2 because this is the second recognition stream, while the realtime session below gets 1:
  // the two kinds are numbered separately.
  ASSERT_EQ(session.call(asr_start({{"channel", "seeduplex"}})), ok(2));
  ASSERT_TRUE(wait_event(session, "iv-asr-frame", 2, "asr.ready"));
  EXPECT_EQ(frames_of(session.lines(), "iv-asr-frame", 2)[0]["data"]["path"],
            "/api/v1/interview/seeduplex/stream?key=" + kSpeechKey);
  EXPECT_EQ(session.call(asr_close(2)), ok(true));
  ASSERT_TRUE(wait_event(session, "iv-asr-frame", 2, "asr.disconnected"));

  // The realtime session over TLS: attach, an action, audio back as audio.
  ASSERT_EQ(session.call(moss_start()), ok(1));
  ASSERT_TRUE(wait_event(session, "iv-moss-frame", 1, "session_attached"));
  EXPECT_EQ(session.call(moss_send(1, {{"enabled", true}, {"action", "mic_state"}})), ok(true));
  // The literal must not contain a zero byte, which would cut it short when it is read as a C
  // string.
  EXPECT_EQ(session.call(moss_audio(1, base64_encode("\x01\x02\x03\x04"))), ok(true));
  ASSERT_TRUE(wait_event(session, "iv-moss-frame", 1, "moss.audio"));
  EXPECT_EQ(session.call(moss_stop(1)), ok(true));
  ASSERT_TRUE(wait_event(session, "iv-moss-frame", 1, "moss.disconnected"));
  auto moss = frames_of(session.lines(), "iv-moss-frame", 1);
  EXPECT_EQ(events_of(moss), (std::vector<std::string>{"moss.event", "session_attached", "moss.event", "moss.audio",
                                                       "moss.disconnected"}));
  EXPECT_EQ(moss[0]["data"]["path"], kMossPath + "&echo=1");
  // The action was given with enabled first. nlohmann's objects sort their keys, so the text that
  // comes back from the peer has action first.
  EXPECT_EQ(moss[2]["data"]["text"], R"({"action":"mic_state","enabled":true})");
  EXPECT_EQ(moss[3]["data"], (json{{"b64", base64_encode("\x01\x02\x03\x04")}}));
}

}  // namespace
}  // namespace orvik::test
