// interview_turn_stream and its abort through orvik-cmd against the loopback
// backend: what a start sends and what refuses it, the frames of one turn as
// the page receives them, the unparsed-input limit, and the abort.
#include <gtest/gtest.h>

#include "contract/frames.h"
#include "unit/interview/interview_env.h"

namespace orvik::test {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// The answers registered for this one route are used up one per request, in order, so tests must
// start their streams in the order they registered the answers.
const std::string kRoute = "/api/v1/interview/turn/stream";
const json kTurn = {{"session_id", "s1"}, {"text", "我想做一个记账应用"}};

// Without arguments it sends a valid turn and leaves "once" out.
json start(json args = {{"body", kTurn}}) { return request("interview_turn_stream", std::move(args)); }
// The handle is plain JSON so that a test can also pass a value the command must refuse, such as
// -1.
json abort_stream(json handle) { return request("interview_turn_stream_abort", {{"handle", std::move(handle)}}); }

// Several turns share one output, so frames are picked by handle and keep their order of arrival.
// The event name is tested first because reply lines have no payload, and reading a missing key of
// a const object is not allowed.
std::vector<json> frames_in(const std::vector<json>& lines, const json& handle) {
  std::vector<json> out;
  for (const auto& line : lines)
    if (line.value("event", "") == "iv-turn-frame" && line["payload"]["handleId"] == handle)
      out.push_back(line["payload"]);
  return out;
}
std::vector<json> frames_of(const CmdSession& session, const json& handle) {
  return frames_in(session.lines(), handle);
}

// `frames` is the running count with this frame included, so the first frame of a turn has 1.
// `seq` is the event's id as text, or null when the event has none.
json frame(std::string event, json data, int frames, int handle, json seq = nullptr) {
  return {{"data", std::move(data)},
          {"event", std::move(event)},
          {"frames", frames},
          {"handleId", handle},
          {"seq", std::move(seq)}};
}
// The console's own last frame of a turn: the number of frames before it is inside data, and there
// is no count beside it.
json disconnected(int frames, int handle) {
  return {
      {"data", {{"frames", frames}}}, {"event", frames::turn::kDisconnected}, {"handleId", handle}, {"seq", nullptr}};
}

// Every refused start in one runner: its text, no handle taken (the next
// accepted stream is number 1), no frame, no line but the accepted ones'.
TEST(TurnStream, RefusedStartsTakeNoHandle) {
  InterviewEnv env;
  const std::string not_sse = "RUNTIME: 非 SSE 响应 content-type=";
  const std::string fallback = "（旧版 orvik？回退整块 /turn）";
  struct Case {
    Answer answer;
    std::string error;
  };
  // An empty 403 body leaves nothing after the status, where the proxies show "{}", and a redirect
  // is OFFLINE here. A 500 whose body breaks off still reports its status, with an empty preview.
  // The content type is matched with its letter case, so "Text/Event-Stream" is refused, and a
  // reply without one leaves the name in the error empty.
  const std::vector<Case> cases = {
      {Answer::json(400, {{"detail", "text 为空"}}), "ARGS_INVALID: HTTP 400 {\"detail\":\"text 为空\"}"},
      {Answer::reply(401, "bad key"), "PERMISSION_DENIED: HTTP 401 bad key"},
      {Answer::reply(403), "PERMISSION_DENIED: HTTP 403 "},
      {Answer::json(404, {{"z", 1}, {"a", 2}}), "NOT_FOUND: {\"a\":2,\"z\":1}"},
      {Answer::reply(409, "\"turn running\""), "CONFLICT: turn running"},
      {Answer::reply(429), "RATE_LIMITED: 请求超限，请稍后再试"},
      {Answer::reply(302, "elsewhere", {{"Location", "/x"}}), "OFFLINE: HTTP 302 elsewhere"},
      {Answer::raw("HTTP/1.1 500 Oops\r\nContent-Length: 99\r\n\r\nabc"), "OFFLINE: HTTP 500 "},
      {Answer::json(200, {{"reply", "整块"}}), not_sse + "application/json" + fallback},
      {Answer::raw("HTTP/1.1 200 OK\r\n\r\ndata: 1\n\n"), not_sse + fallback},
      {Answer::sse_head(200, "Text/Event-Stream"), not_sse + "Text/Event-Stream" + fallback},
      {Answer::sse_head(200, "text/event-strea"), not_sse + "text/event-strea" + fallback},
  };
  for (const auto& c : cases) env.backend.on(kRoute, c.answer);
  // These two are accepted: parameters after the content type do no harm, and 201 is as good as
  // 200.
  env.backend.on(kRoute, Answer::sse_head(200, "text/event-stream; charset=utf-8"));
  env.backend.on(kRoute, Answer::sse_head(201));
  {
    // Streams may run on for up to 20 seconds after the input ends, which finish() below relies on
    // to collect their last frames.
    auto session = env.session(true, "", 20);
    // A body that is no object is refused before anything is sent, so these two calls use up none
    // of the registered answers.
    EXPECT_EQ(session->call(start({{"body", json::array()}})), (json{{"err", "ARGS_INVALID: body 需为对象"}}));
    EXPECT_EQ(session->call(start({{"body", nullptr}, {"once", true}})),
              (json{{"err", "ARGS_INVALID: body 需为对象"}}));
    for (const auto& c : cases) EXPECT_EQ(session->call(start()), (json{{"err", c.error}}));
    // The refused starts before it took no number, so the first accepted stream is still 1.
    EXPECT_EQ(session->call(start()), (json{{"ok", 1}}));
    EXPECT_EQ(session->call(start()), (json{{"ok", 2}}));
    session->finish();
    EXPECT_EQ(frames_of(*session, 1), (std::vector<json>{disconnected(0, 1)}));
    EXPECT_EQ(frames_of(*session, 2), (std::vector<json>{disconnected(0, 2)}));
    // Counts the frames of all handles: a refused start that had sent one would make it more than
    // the two closing frames.
    EXPECT_EQ(session->events("iv-turn-frame").size(), 2u);
  }
  // The 12 refused replies and the 2 accepted streams make 14; the two starts with a bad body are
  // missing from the count, as they should be.
  EXPECT_EQ(env.backend.requests().size(), cases.size() + 2);
  EXPECT_EQ(env.command_audit(), (AuditLines{{"api_summary", "interview_turn_stream POST /turn/stream → 200"},
                                             {"api_summary", "interview_turn_stream POST /turn/stream → 200"}}));
}

TEST(TurnStream, IdentityTrustAndWhatIsSent) {
  InterviewEnv env;
  env.backend.on(kRoute, Answer::sse_head());
  {
    // Unlike the two proxies, which send without a key, the stream refuses to start without one.
    auto session = env.session(false);
    EXPECT_EQ(session->call(start()), (json{{"err", "PERMISSION_DENIED: 未配置 cmdcenter 身份"}}));
  }
  {
    // The origin is refused before any request. The audit line checked at the end shows this base
    // without its "?token=x".
    auto session = env.session(true, "http://127.0.0.1:1/base?token=x");
    EXPECT_EQ(session->call(start()), (json{{"err", "PERMISSION_DENIED: origin 不在可信白名单"}}));
  }
  EXPECT_TRUE(env.backend.requests().empty());
  {
    auto session = env.session(true, env.backend.base_url() + "///", 20);
    // Only true becomes once=1. False, null and, in the call after the loop, a missing value all
    // become once=0.
    for (const json& once : {json(true), json(false), json(nullptr)})
      EXPECT_TRUE(session->call(start({{"body", kTurn}, {"once", once}}))["ok"].is_number());
    // Handles count up within one runner: the three starts of the loop took 1 to 3.
    EXPECT_EQ(session->call(start()), (json{{"ok", 4}}));
  }
  auto sent = env.backend.requests();
  // Both `sent` and `targets` are indexed below, so the count has to be right first.
  ASSERT_EQ(sent.size(), 4u);
  const std::vector<std::string> targets = {kRoute + "?once=1", kRoute + "?once=0", kRoute + "?once=0",
                                            kRoute + "?once=0"};
  for (std::size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(sent[i].method, "POST");
    EXPECT_EQ(sent[i].target, targets[i]);
    EXPECT_EQ(sent[i].header("X-API-Key"), kTestKey);
    EXPECT_EQ(sent[i].header("Accept"), "text/event-stream");
    EXPECT_EQ(sent[i].header("Content-Type"), "application/json");
    // Compared as values, so the order of the keys in the sent text does not matter.
    EXPECT_EQ(json::parse(sent[i].body), kTurn);
  }
  // It is the first line, so the start refused for its missing key, which ran earlier, was not
  // audited.
  EXPECT_EQ(env.command_audit()[0],
            (std::pair<std::string, std::string>{
                "authz", "interview_turn_stream origin 被拒绝（零请求）: http://127.0.0.1:1/base"}));
}

// Three turns at once in one runner, each ending its own way.
TEST(TurnStream, FramesOfATurn) {
  // The answers are registered in the order of the starts below, so handles 1, 2 and 3 get them in
  // turn.
  InterviewEnv env;
  // Events cut into 3-byte pieces, CR LF lines, and the final event in the
  // middle of a write: what follows it is never read.
  env.backend.on(kRoute,
                 Answer::sse_head()
                     .then_drip("event: turn.thinking\r\nid: 7\r\ndata: {\"elapsed_ms\":120}\r\n\r\n"
                                ": keep-alive\n\n"
                                "event: turn.reply.delta\ndata: {\"so_far\":\"好\",\"text\":\"好\"}\n\n",
                                3, 1ms)
                     .then_send("event: turn.done\ndata: {\"phase\":\"goal\"}\n\nevent: turn.reply\ndata: {}\n\n")
                     .then_stall());
  // A body that ends without a final event; data that is no JSON.
  env.backend.on(kRoute, Answer::sse_head().then_send("data: 不是 JSON\n\nevent: turn.audio\ndata: {\"seq\":1}\n\nda"));
  // A turn that fails on the service's side.
  env.backend.on(kRoute, Answer::sse_head().then_send("event: turn.error\ndata: {\"http\":502}\n\n").then_stall());
  auto session = env.session(true, "", 20);
  // All three are started before any is waited for; their frames may mix in the output, and
  // frames_of() separates them by handle.
  EXPECT_EQ(session->call(start()), (json{{"ok", 1}}));
  EXPECT_EQ(session->call(start()), (json{{"ok", 2}}));
  EXPECT_EQ(session->call(start()), (json{{"ok", 3}}));
  session->finish();
  // The keep-alive comment is no frame, so turn.done is number 3. The id 7 belongs to its own
  // event only: the next frames have a null seq. turn.reply came in the same write as turn.done
  // and is still not passed on.
  EXPECT_EQ(frames_of(*session, 1), (std::vector<json>{
                                        frame("turn.thinking", {{"elapsed_ms", 120}}, 1, 1, "7"),
                                        frame("turn.reply.delta", {{"so_far", "好"}, {"text", "好"}}, 2, 1),
                                        frame("turn.done", {{"phase", "goal"}}, 3, 1),
                                        disconnected(3, 1),
                                    }));
  // An event without a name arrives with an empty one, and data that is no JSON is wrapped as
  // {"raw": text}. The "seq" inside the data is not taken for the event's id, and the unfinished
  // "da" at the end is dropped without being counted.
  EXPECT_EQ(frames_of(*session, 2), (std::vector<json>{
                                        frame("", {{"raw", "不是 JSON"}}, 1, 2),
                                        frame("turn.audio", {{"seq", 1}}, 2, 2),
                                        disconnected(2, 2),
                                    }));
  EXPECT_EQ(frames_of(*session, 3),
            (std::vector<json>{frame("turn.error", {{"http", 502}}, 1, 3), disconnected(1, 3)}));
  // Streams 1 and 3 are stalled on the service's side and would stay open, so both hang-ups must
  // come from the readers.
  EXPECT_TRUE(env.backend.wait_hangups(2)) << "the readers that stopped at a final event closed their streams";
}

// Each frame word of the contract reaches the page as the service named it;
// a closing one is the turn's last event before the console's own, and what
// follows it is not read.
TEST(TurnStream, TheContractsClosingWordsEndTheTurnAndItsOtherWordsPass) {
  InterviewEnv env;
  // A probe behind each word: whether this event arrives shows if the word before it ended the
  // turn.
  const std::string after = "event: later\ndata: {}\n\n";
  for (std::string_view word : frames::turn::kFrames)
    env.backend.on(kRoute, Answer::sse_head().then_send("event: " + std::string(word) + "\ndata: {}\n\n" + after));
  auto session = env.session(true, "", 20);
  // One stream for each word, in the order of the list, so handle i belongs to word i - 1.
  for (std::size_t i = 1; i <= frames::turn::kFrames.size(); ++i) EXPECT_EQ(session->call(start()), (json{{"ok", i}}));
  session->finish();
  for (std::size_t i = 1; i <= frames::turn::kFrames.size(); ++i) {
    const std::string word(frames::turn::kFrames[i - 1]);
    const int h = static_cast<int>(i);
    // The expected frames follow the contract's own list: after a closing word the turn ends with
    // a count of 1, after another word "later" passes too and the count is 2.
    const bool closes =
        std::find(frames::turn::kClosing.begin(), frames::turn::kClosing.end(), word) != frames::turn::kClosing.end();
    EXPECT_EQ(frames_of(*session, h),
              closes ? (std::vector<json>{frame(word, json::object(), 1, h), disconnected(1, h)})
                     : (std::vector<json>{frame(word, json::object(), 1, h), frame("later", json::object(), 2, h),
                                          disconnected(2, h)}))
        << word;
  }
}

// An event too long to keep is dropped and the stream goes on; more than
// 524,288 bytes of unparsed input end it (the exact bound is the shared
// reader's, tested with chunks of known size).
TEST(TurnStream, UnparsedInputLimit) {
  InterviewEnv env;
  // The long event has 400,008 bytes with its field name and line ends, which is under the limit.
  // It is dropped without being counted, so the event "2" is frame number 2.
  env.backend.on(kRoute, Answer::sse_head()
                             .then_send(sse_event("1"))
                             .then_drip("data: " + std::string(400000, 'y') + "\n\n", 65536, 0ms)
                             .then_send(sse_event("2") + sse_event("3", "", "turn.done")));
  // "data: " and 524,288 letters make 524,294 bytes without a line end, 6 over the limit. The
  // reader stops there, so the line end and the event "2" behind them never become frames.
  env.backend.on(kRoute, Answer::sse_head()
                             .then_send(sse_event("1"))
                             .then_drip("data: " + std::string(524288, 'y'), 65536, 0ms)
                             .then_send("\n\n" + sse_event("2"))
                             .then_stall());
  auto session = env.session(true, "", 20);
  EXPECT_EQ(session->call(start()), (json{{"ok", 1}}));
  EXPECT_EQ(session->call(start()), (json{{"ok", 2}}));
  session->finish();
  EXPECT_EQ(frames_of(*session, 1), (std::vector<json>{frame("", 1, 1, 1), frame("", 2, 2, 1),
                                                       frame("turn.done", 3, 3, 1), disconnected(3, 1)}));
  // A stream ended by the limit still gets its closing frame, with the one event delivered before
  // it.
  EXPECT_EQ(frames_of(*session, 2), (std::vector<json>{frame("", 1, 1, 2), disconnected(1, 2)}));
  // The second stream stalls at its end, so this hang-up can only be the reader's; the first one
  // ended at turn.done.
  EXPECT_TRUE(env.backend.wait_hangups(1)) << "the reader that stopped closed its stream";
}

TEST(TurnStream, AbortSendsNoFurtherFrame) {
  InterviewEnv env;
  // The stall holds back the last two events until release(), so the abort falls in the middle of
  // an open turn.
  env.backend.on(kRoute, Answer::sse_head()
                             .then_send(sse_event("{\"elapsed_ms\":1}", "", "turn.thinking"))
                             .then_stall()
                             .then_send(sse_event("{}", "", "turn.reply") + sse_event("{}", "", "turn.done")));
  env.backend.on(kRoute, Answer::sse_head());
  auto session = env.session(true, "", 20);
  EXPECT_EQ(session->call(abort_stream(1)), (json{{"ok", false}})) << "never issued";
  EXPECT_EQ(session->call(start()), (json{{"ok", 1}}));
  // The first frame must have arrived before the abort, or the exact list at the end would depend
  // on timing.
  ASSERT_TRUE(session->wait_for([](const auto& lines) { return frames_in(lines, 1).size() == 1; }));
  EXPECT_EQ(session->call(abort_stream(1)), (json{{"ok", true}}));
  // The first abort took the entry away, so the second finds nothing and reports false, which is
  // not an error.
  EXPECT_EQ(session->call(abort_stream(1)), (json{{"ok", false}}));
  // The held events are let go only after the stream is closed, so they come too late for the
  // aborted turn.
  ASSERT_TRUE(env.backend.wait_hangups(1));
  env.backend.release();

  // A stream that ends at once has removed its own entry before anyone could
  // abort it.
  EXPECT_EQ(session->call(start()), (json{{"ok", 2}}));
  // The closing frame is the sign that this stream is over; aborting before it could still find
  // the entry.
  ASSERT_TRUE(session->wait_for([](const auto& lines) { return frames_in(lines, 2).size() == 1; }));
  EXPECT_EQ(session->call(abort_stream(2)), (json{{"ok", false}}));
  // A negative handle fails as an argument, with an error and not a false. Only the start of the
  // text is compared.
  EXPECT_EQ(session->call(request("interview_turn_stream_abort", {{"handle", -1}}))["err"].get<std::string>().rfind(
                "invalid args `handle`", 0),
            0u);
  session->finish();
  // The aborted turn has its one frame and no closing frame, whereas the turn that ended by itself
  // has one.
  EXPECT_EQ(frames_of(*session, 1), (std::vector<json>{frame("turn.thinking", {{"elapsed_ms", 1}}, 1, 1)}));
  EXPECT_EQ(frames_of(*session, 2), (std::vector<json>{disconnected(0, 2)}));
}

}  // namespace
}  // namespace orvik::test
