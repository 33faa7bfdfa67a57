// How a speech session ends, for both kinds through orvik-cmd: by the peer's
// close, by a reset while idle or while the writer is in the middle of a
// large backlog, by its removal while the peer has stopped answering, and by
// a closing handshake after which the peer keeps the connection open. Each
// end gives exactly one last event, after which the handle is unknown.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "contract/frames.h"
#include "core/base64.h"
#include "unit/speech/speech_env.h"

namespace orvik::test {
namespace {

using nlohmann::json;

struct Kind {
  std::string name;
  std::string app_event;
  std::string last_event;
  std::string unknown_handle;
  bool tls;  // the realtime service is reached over wss only
  json (*start)();
  json (*audio)(std::uint64_t, const std::string&);
  json (*remove)(std::uint64_t);
};

const Kind kKinds[] = {
    {"asr", "iv-asr-frame", std::string(frames::asr::kDisconnected), "NOT_FOUND: asr 会话不存在或已结束", false,
     [] { return asr_start(); }, asr_audio, asr_close},
    {"moss", "iv-moss-frame", std::string(frames::moss::kDisconnected), "NOT_FOUND: moss 会话不存在或已结束", true,
     moss_start, moss_audio, moss_stop},
};

void PrintTo(const Kind& kind, std::ostream* out) { *out << kind.name; }

class SessionEnds : public ::testing::TestWithParam<Kind> {};

TEST_P(SessionEnds, EveryEndGivesExactlyOneLastEvent) {
  const Kind& kind = GetParam();
  enum End { Close, Reset, Backlog, Silent };
  std::atomic<int> connections = 0;
  std::atomic<bool> cut_now = false;
  SpeechEnv env;
  // The sessions start one after the other: the n-th connection ends the n-th way.
  WsPeer peer(
      [&](PeerConnection& c) {
        const int end = connections++;
        c.accept();
        if (end == Silent) return c.hold();
        c.next();  // the first message
        if (end == Close) {
          c.close();
        } else if (end == Reset) {
          c.reset();
        } else {  // reads nothing more until told, then resets
          while (!cut_now) std::this_thread::sleep_for(std::chrono::milliseconds(10));
          c.reset();
        }
      },
      kind.tls ? std::optional(env.ca.issue({"localhost"})) : std::nullopt);
  CmdOptions options =
      kind.tls ? env.options(peer.port(), {{"MOSS_API_KEY", kMossKey}},
                             {"--moss-endpoint", "wss://localhost:" + std::to_string(peer.port()) + kMossPath})
               : env.options(peer.port());
  CmdSession session(options);
  if (!kind.tls) {
    ASSERT_TRUE(session.call(set_base("http://127.0.0.1:" + std::to_string(peer.port()))).contains("ok"));
  }
  const std::string big = base64_encode(std::string(524288, '\x55'));
  std::uint64_t handle = 0;
  for (End end : {Close, Reset, Backlog, Silent}) {
    ASSERT_EQ(session.call(kind.start()), ok(++handle)) << end;
    if (end == Backlog) {
      // More than the loopback's buffers hold, so a write is under way.
      for (int i = 0; i < 40; ++i) ASSERT_EQ(session.call(kind.audio(handle, big)), ok(true));
      cut_now = true;
    }
    if (end == Silent) {
      for (int i = 0; i < 40; ++i) ASSERT_EQ(session.call(kind.audio(handle, big)), ok(true));
      EXPECT_EQ(session.call(kind.remove(handle)), ok(true));
    }
    ASSERT_TRUE(wait_event(session, kind.app_event, handle, kind.last_event)) << end;
    EXPECT_EQ(session.call(kind.audio(handle, "AAEC")), err(kind.unknown_handle)) << end;
    EXPECT_EQ(session.call(kind.remove(handle)), ok(false)) << end;
  }
  EXPECT_TRUE(peer.log()[0].closed) << "the client answered the peer's close";
  // Whatever came late would be in by now: the last session was cut on its limit.
  for (std::uint64_t h = 1; h <= handle; ++h) {
    auto frames = frames_of(session.lines(), kind.app_event, h);
    ASSERT_FALSE(frames.empty()) << h;
    EXPECT_EQ(count_event(frames, kind.last_event), 1u) << h;
    EXPECT_EQ(frames.back(),
              (json{{"data", json::object()}, {"event", kind.last_event}, {"handleId", h}, {"seq", nullptr}}))
        << h;
  }
}

// The peer's close frame, or its answer to ours, and then the connection
// held open: the client drops it on its closing limit (1 s here; the waits
// are far longer), and the session ends as any other.
TEST_P(SessionEnds, AClosingHandshakeEndsTheConnectionEvenWhenThePeerHoldsIt) {
  const Kind& kind = GetParam();
  enum Closer { Peer, Page };
  std::atomic<int> connections = 0;
  SpeechEnv env;
  WsPeer peer(
      [&](PeerConnection& c) {
        const int closer = connections++;
        c.accept();
        if (closer == Peer) {
          c.next();  // the first message
          c.close_and_hold();
        } else {
          c.answer_close_and_hold();
        }
      },
      kind.tls ? std::optional(env.ca.issue({"localhost"})) : std::nullopt);
  CmdOptions options =
      kind.tls ? env.options(peer.port(), {{"MOSS_API_KEY", kMossKey}},
                             {"--moss-endpoint", "wss://localhost:" + std::to_string(peer.port()) + kMossPath})
               : env.options(peer.port());
  CmdSession session(options);
  if (!kind.tls) {
    ASSERT_TRUE(session.call(set_base("http://127.0.0.1:" + std::to_string(peer.port()))).contains("ok"));
  }
  std::uint64_t handle = 0;
  for (Closer closer : {Peer, Page}) {
    const char* name = closer == Peer ? "the peer's close" : "the page's close";
    ASSERT_EQ(session.call(kind.start()), ok(++handle)) << name;
    if (closer == Page) {
      EXPECT_EQ(session.call(kind.remove(handle)), ok(true)) << name;
    }
    EXPECT_TRUE(peer.wait_for([&](const std::vector<PeerLog>& log) {
      return log.size() == handle && log.back().ended;
    })) << name
        << ": the client dropped the held connection";
    ASSERT_TRUE(wait_event(session, kind.app_event, handle, kind.last_event)) << name;
    EXPECT_EQ(session.call(kind.audio(handle, "AAEC")), err(kind.unknown_handle)) << name;
  }
  EXPECT_TRUE(peer.log()[1].closed) << "the page's end sent a close frame";
  // A second last event would have come with the first: the session is gone.
  EXPECT_EQ(session.call(kind.remove(handle)), ok(false));
  for (std::uint64_t h = 1; h <= handle; ++h) {
    auto frames = frames_of(session.lines(), kind.app_event, h);
    EXPECT_EQ(count_event(frames, kind.last_event), 1u) << h;
    EXPECT_EQ(frames.back(),
              (json{{"data", json::object()}, {"event", kind.last_event}, {"handleId", h}, {"seq", nullptr}}))
        << h;
  }
}

INSTANTIATE_TEST_SUITE_P(BothKinds, SessionEnds, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<Kind>& info) { return info.param.name; });

}  // namespace
}  // namespace orvik::test
