// neural_connect_events and the registry commands through orvik-cmd, the way
// the page drives them, against the loopback backend.
#include <gtest/gtest.h>

#include "support/cmd_session.h"
#include "support/loopback_env.h"

namespace orvik::test {
namespace {

using nlohmann::json;

const std::string kPath = "/api/v1/neural/events";
const std::string kRedirect = "PERMISSION_DENIED: 服务端要求重定向（宿主禁止跨 origin 转发）";

// Builds the connect request against this environment's backend. Fields in extra are merged last,
// so one with the same name as a default, such as baseUrl, replaces it.
json connect(const LoopbackEnv& env, json extra = json::object(), const std::string& tenant = "t1") {
  json args{{"baseUrl", env.backend.base_url()}, {"tenantId", tenant}};
  args.update(extra);
  return request("neural_connect_events", args);
}

// Takes the request by value, so the caller's copy stays as it was. The window goes beside the
// command's own fields, at the top level of the request; the tests below rely on a request without
// it coming from a different window than "second".
json from_window(json request, const std::string& window) {
  request["window"] = window;
  return request;
}

json replay(const std::string& handle) { return request("neural_replay_frames", {{"handleId", handle}}); }
json disconnect(const std::string& handle) { return request("neural_disconnect_events", {{"handleId", handle}}); }
json status() { return request("neural_subscription_status"); }

// Looks for a frame by two different event fields: the outer one marks the line as a neural frame,
// the one in the payload names the stream event. Reply lines have no outer event, so value() with
// a default passes over them.
bool has_event(const std::vector<json>& lines, const std::string& handle, const std::string& event) {
  for (const auto& line : lines)
    if (line.value("event", "") == "neural-frame" && line["payload"]["handleId"] == handle &&
        line["payload"]["event"] == event)
      return true;
  return false;
}

// Counts every frame line of the handle, closing frames included. A test that expects an exact
// number therefore also notices an unwanted closing frame.
std::size_t frames_of(const std::vector<json>& lines, const std::string& handle) {
  std::size_t n = 0;
  for (const auto& line : lines)
    if (line.value("event", "") == "neural-frame" && line["payload"]["handleId"] == handle) ++n;
  return n;
}

// Every refused reply, in one session: each is audited, none takes a handle.
TEST(NeuralConnect, RefusedStreamsLeaveNothingBehind) {
  LoopbackEnv env;
  struct Case {
    Answer answer;
    std::string error;
  };
  const std::vector<Case> cases = {
      {Answer::reply(302, "", {{"Location", "/elsewhere"}}), kRedirect},
      {Answer::reply(401), "PERMISSION_DENIED: HTTP 401"},
      {Answer::reply(403), "PERMISSION_DENIED: HTTP 403"},
      {Answer::reply(204), "OFFLINE: HTTP 204"},
      {Answer::reply(404), "OFFLINE: HTTP 404"},
      {Answer::sse_head(500), "OFFLINE: HTTP 500"},
      {Answer::json(200, json::object()), "OFFLINE: 内容类型非 text/event-stream（application/json）"},
      {Answer::raw("HTTP/1.1 200 OK\r\n\r\ndata: 1\n\n"), "OFFLINE: 内容类型非 text/event-stream（）"},
      {Answer::sse_head(200, "Text/HTML; X=Y"), "OFFLINE: 内容类型非 text/event-stream（text/html; x=y）"},
  };
  // Answers set for one path are used up in the order they were added, one for each connect, so
  // the loop below must go through the cases in this same order.
  for (const auto& c : cases) env.backend.on(kPath, c.answer);
  // Mixed case and a charset parameter are still accepted as an event stream. The stall keeps the
  // stream open, or the count of one active stream below could already be back to zero.
  env.backend.on(kPath, Answer::sse_head(200, "TEXT/EVENT-STREAM; charset=utf-8").then_stall());
  AuditLines expected_audit;
  {
    // The session lives in its own block so that it has ended before the recorded requests and the
    // audit are compared.
    CmdSession session(env.options(true, {"--linger", "0"}));
    for (const auto& c : cases) {
      EXPECT_EQ(session.call(connect(env)), (json{{"err", c.error}}));
      // Asked after each refusal and not once at the end, so a leftover entry shows up at the case
      // that made it.
      EXPECT_EQ(session.call(status()), (json{{"ok", {{"active", 0}}}}));
      expected_audit.emplace_back("error", "SSE 订阅失败: " + c.error);
    }
    // The first accepted stream is sse-1 although nine refusals came before it: a refused reply
    // uses up no handle number.
    EXPECT_EQ(session.call(connect(env)), (json{{"ok", {{"handleId", "sse-1"}, {"wired", true}}}}));
    expected_audit.emplace_back("api_summary", "SSE 订阅建立（sse-1）");
    EXPECT_EQ(session.call(status()), (json{{"ok", {{"active", 1}}}}));
  }
  // Nine refusals and one success make ten requests. A redirect that was followed, or a refused
  // connect that was tried again, would add to them.
  EXPECT_EQ(env.backend.requests().size(), cases.size() + 1);
  EXPECT_EQ(env.audit(), expected_audit);
}

TEST(NeuralConnect, RequestCarriesKeyTenantVersionAndResumePoint) {
  LoopbackEnv env;
  env.backend.on(kPath, Answer::sse_head());
  struct Case {
    json extra;
    std::string target;
    std::optional<std::string> last_event_id;
  };
  // A version of "3" becomes v=3, while "03" and "3 " are left out without an error. For the
  // resume point, empty and absent differ: an empty id is sent as an empty header, an absent one
  // sends no header.
  const std::vector<Case> cases = {
      {{{"streamVersion", "3"}}, kPath + "?tenant_id=t1&v=3", std::nullopt},
      {{{"streamVersion", "03"}}, kPath + "?tenant_id=t1", std::nullopt},
      {{{"streamVersion", "3 "}}, kPath + "?tenant_id=t1", std::nullopt},
      {{{"lastEventId", "1234"}}, kPath + "?tenant_id=t1", "1234"},
      {{{"lastEventId", ""}, {"streamVersion", "3"}}, kPath + "?tenant_id=t1&v=3", ""},
  };
  std::vector<json> requests;
  for (const auto& c : cases) requests.push_back(connect(env, c.extra));
  auto run = run_cmd(requests, env.options());
  ASSERT_EQ(run.replies().size(), cases.size());
  auto sent = env.backend.requests();
  ASSERT_EQ(sent.size(), cases.size());
  for (const auto& c : cases) {
    // The requests are searched by target and resume header and not compared by position, so the
    // test does not depend on the order in which the backend received them.
    auto match = std::find_if(sent.begin(), sent.end(), [&](const RecordedRequest& r) {
      return r.target == c.target && r.header("Last-Event-ID") == c.last_event_id;
    });
    ASSERT_NE(match, sent.end()) << c.extra;
    EXPECT_EQ(match->header("X-API-Key"), kTestKey);
    EXPECT_FALSE(match->header("Accept")) << "no Accept header of our own";
  }
}

// The version is a query pair, not text after the URL: a base with a
// fragment would otherwise carry it off into the fragment, which is never sent.
TEST(NeuralConnect, VersionReachesTheQueryUnderABaseWithAFragment) {
  LoopbackEnv env;
  env.backend.on(kPath, Answer::sse_head());
  // Built by hand and not with connect(), because the base itself gets a path and a fragment added
  // to it.
  json args{{"baseUrl", env.backend.base_url() + "/#live"}, {"tenantId", "t1"}, {"streamVersion", "3"}};
  auto run = run_cmd({request("neural_connect_events", args)}, env.options());
  ASSERT_EQ(run.replies().size(), 1u);
  auto sent = env.backend.requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].target, kPath + "?tenant_id=t1&v=3");
}

TEST(NeuralConnect, RefusalsBeforeSendingAndInjectedHeadersSendNothing) {
  struct Case {
    const char* label;
    std::string base;  // "{base}": the trusted backend
    std::string tenant;
    json extra;
    bool with_key;
    std::string error;  // the reply starts with it
    bool audited;
  };
  // The first three cases are refused before a request is tried and leave no audit line. The last
  // two get as far as the HTTP client with a header value it cannot send, end as OFFLINE and are
  // audited.
  const std::vector<Case> cases = {
      {"blank tenant", "{base}", " \t", json::object(), true, "ARGS_INVALID: tenant_id 必填", false},
      {"untrusted", "https://untrusted.example", "t1", json::object(), true, "PERMISSION_DENIED: origin 不在可信白名单",
       false},
      {"no key", "{base}", "t1", json::object(), false, "PERMISSION_DENIED: 未配置 cmdcenter", false},
      {"header injection", "{base}", "t1", {{"lastEventId", "7\r\nX-Evil: 1"}}, true, "OFFLINE: ", true},
      {"NUL in resume point", "{base}", "t1", {{"lastEventId", std::string("7\0", 2)}}, true, "OFFLINE: ", true},
  };
  for (const auto& c : cases) {
    // A fresh environment for each case, so that the request and audit counts below belong to this
    // case alone.
    LoopbackEnv env;
    env.backend.on(kPath, Answer::sse_head().then_stall());
    // The backend's address is known only once it runs, so the table holds a marker that is
    // replaced here.
    json args{{"baseUrl", c.base == "{base}" ? env.backend.base_url() : c.base}, {"tenantId", c.tenant}};
    args.update(c.extra);
    auto replies = run_cmd({request("neural_connect_events", args), status()}, env.options(c.with_key)).replies();
    ASSERT_EQ(replies.size(), 2u) << c.label;
    // The two replies may come in either order. The status reply has no err field, so the default
    // picks the error from whichever reply carries it.
    std::string error = replies[0].value("err", replies[1].value("err", ""));
    // rfind from position 0 finds the text only at the very start, so this is a prefix test; the
    // OFFLINE cases fix no more than the prefix.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.label << " " << error;
    // The error must not repeat the header value it was given, since the same text goes on into
    // the audit.
    EXPECT_EQ(error.find("X-Evil"), std::string::npos) << c.label;
    EXPECT_TRUE(env.backend.requests().empty()) << c.label;
    auto audit = env.audit();
    EXPECT_EQ(audit.size(), c.audited ? 1u : 0u) << c.label;
    // EXPECT_EQ does not stop the test, so an empty audit has to be ruled out again before its
    // first line is read.
    if (c.audited && !audit.empty()) {
      EXPECT_EQ(audit[0], (std::pair<std::string, std::string>("error", "SSE 订阅失败: " + error))) << c.label;
    }
  }
}

TEST(NeuralConnect, ReplayGivesTheNewest256ThenOnlyWhatCameSince) {
  LoopbackEnv env;
  std::string stream;
  // Each event carries its number both as data and as id, so a frame's seq shows which event it
  // came from.
  for (int i = 1; i <= 300; ++i) stream += sse_event("{\"n\":" + std::to_string(i) + "}", std::to_string(i));
  env.backend.on(kPath, Answer::sse_head().then_send(stream).then_stall());
  AuditLines audit;
  {
    CmdSession session(env.options(true, {"--linger", "0"}));
    // A handle that does not exist yet gives an empty replay and not an error.
    EXPECT_EQ(session.call(replay("sse-1")),
              (json{{"ok", {{"frames", json::array()}, {"handleId", "sse-1"}, {"overflowed", false}}}}));
    ASSERT_EQ(session.call(connect(env))["ok"]["handleId"], "sse-1");
    // The replay must wait until the last event has arrived. Taken earlier it would hold fewer or
    // older frames and the numbers below would not fit.
    ASSERT_TRUE(session.wait_for([](const auto& lines) { return frames_of(lines, "sse-1") == 300; }));
    // Another window gets an empty list and takes nothing away: the owner's replay that follows
    // still finds its full 256 frames.
    EXPECT_EQ(session.call(from_window(replay("sse-1"), "second"))["ok"]["frames"], json::array());
    json first = session.call(replay("sse-1"))["ok"];
    ASSERT_EQ(first["frames"].size(), 256u);
    // 300 events less the 256 kept leaves 44 pushed out, so the oldest one held is number 45.
    EXPECT_EQ(first["frames"][0]["seq"], "45");
    EXPECT_EQ(first["frames"][0]["data"], (json{{"n", 45}}));
    EXPECT_EQ(first["frames"][255]["seq"], "300");
    EXPECT_EQ(first["overflowed"], true);
    // The replay before this one emptied the buffer and cleared the overflow mark, so both start
    // again from nothing.
    EXPECT_EQ(session.call(replay("sse-1")),
              (json{{"ok", {{"frames", json::array()}, {"handleId", "sse-1"}, {"overflowed", false}}}}));
  }
  // Of the four replays only the one that returned frames is audited, with their number; the three
  // empty ones leave no line.
  EXPECT_EQ(env.audit(), (AuditLines{{"api_summary", "SSE 订阅建立（sse-1）"},
                                     {"api_summary", "SSE 补发缓冲帧 256（IPC 返回前到达）"}}));
}

// The frames of one read are printed together, each line the same bytes as
// its payload read and written again, and a reader sees them all as soon as
// the batch ends, while the stream stays open.
TEST(NeuralConnect, ABatchOfFramesReachesTheReaderWhole) {
  LoopbackEnv env;
  struct Case {
    std::string data;
    json expected;
  };
  const std::vector<Case> cases = {
      {R"({"a":[1,true,null],"b":{"c":"中文"}})", json::parse(R"({"a":[1,true,null],"b":{"c":"中文"}})")},
      {R"({"type":"node.update","seq":2,"w":0.25})", json{{"seq", 2}, {"type", "node.update"}, {"w", 0.25}}},
      {R"( {"x" : "\u00e9\/\n"} )", json{{"x", "é/\n"}}},
      {"not json", json{{"raw", "not json"}}},
      {"-0", 0},
  };
  std::string stream;
  for (std::size_t i = 0; i < cases.size(); ++i) stream += sse_event(cases[i].data, std::to_string(i + 1));
  // The batch comes after the connect's reply, and nothing follows it while
  // the test looks: no later line can carry it out.
  env.backend.on(kPath, Answer::sse_head().then_stall().then_send(stream).then_pause(std::chrono::minutes(10)));
  CmdSession session(env.options(true, {"--linger", "0"}));
  ASSERT_EQ(session.call(connect(env))["ok"]["handleId"], "sse-1");
  // Lets the answer go on past its stall, which is only right once the connect's reply has been
  // read.
  env.backend.release();
  ASSERT_TRUE(session.wait_for([&](const auto& lines) { return frames_of(lines, "sse-1") == cases.size(); }));
  // Works on the printed text and not on parsed lines, since parsing would hide differences in key
  // order or spacing. The prefix test relies on event sorting before payload.
  std::vector<std::string> printed;
  for (const std::string& text : session.texts())
    if (text.starts_with("{\"event\":\"neural-frame\"")) printed.push_back(text);
  ASSERT_EQ(printed.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string seq = std::to_string(i + 1);
    // Every event has an id, so cursor and seq are equal. The frame count includes the frame
    // itself, so the first one says 1.
    json payload{{"cursor", seq},   {"data", cases[i].expected}, {"dropped", 0}, {"event", ""},
                 {"frames", i + 1}, {"handleId", "sse-1"},       {"seq", seq}};
    EXPECT_EQ(printed[i], (json{{"event", "neural-frame"}, {"payload", payload}}).dump()) << cases[i].data;
  }
}

TEST(NeuralConnect, ReconnectClosesTheOldStreamWithoutAClosingFrame) {
  LoopbackEnv env;
  // This one answer serves all four connects below: every stream sends a single frame and then
  // stays open.
  env.backend.on(kPath, Answer::sse_head().then_send(sse_event("1", "1")).then_stall());
  {
    CmdSession session(env.options(true, {"--linger", "0"}));
    ASSERT_EQ(session.call(connect(env))["ok"]["handleId"], "sse-1");
    ASSERT_TRUE(session.wait_for([](const auto& lines) { return frames_of(lines, "sse-1") == 1; }));
    // Same window and same tenant as sse-1, so the new stream takes its place and the backend sees
    // the old connection hang up. A different window or a different tenant, as in the next two
    // connects, replaces nothing.
    EXPECT_EQ(session.call(connect(env))["ok"]["handleId"], "sse-2");
    ASSERT_TRUE(env.backend.wait_hangups(1));
    EXPECT_EQ(session.call(from_window(connect(env), "second"))["ok"]["handleId"], "sse-3");
    EXPECT_EQ(session.call(connect(env, json::object(), "t2"))["ok"]["handleId"], "sse-4");
    // The three are sse-2, sse-3 and sse-4.
    EXPECT_EQ(session.call(status()), (json{{"ok", {{"active", 3}}}}));
    // each stream's one frame is in before sse-2 is ended below: a frame still
    // on its way when its stream ends is rightly never delivered
    ASSERT_TRUE(session.wait_for(
        [](const auto& lines) { return frames_of(lines, "sse-2") == 1 && frames_of(lines, "sse-4") == 1; }));
    EXPECT_EQ(env.backend.hangups(), 1u) << "other windows and tenants stay open";

    // A handle can be cancelled only from its own window, and only once: the wrong window and the
    // second try both answer false, without an error.
    EXPECT_EQ(session.call(from_window(disconnect("sse-2"), "second")), (json{{"ok", {{"cancelled", false}}}}));
    EXPECT_EQ(session.call(disconnect("sse-2")), (json{{"ok", {{"cancelled", true}}}}));
    EXPECT_EQ(session.call(disconnect("sse-2")), (json{{"ok", {{"cancelled", false}}}}));
    ASSERT_TRUE(env.backend.wait_hangups(2));
    EXPECT_EQ(session.call(status()), (json{{"ok", {{"active", 2}}}}));
    // One frame each is the event itself; a closing frame would make it two.
    for (const auto* handle : {"sse-1", "sse-2"}) EXPECT_EQ(frames_of(session.lines(), handle), 1u) << handle;
  }
  auto audit = env.audit();
  // Only the last three lines are compared, one for each disconnect in call order. A failed cancel
  // is audited as well as a successful one.
  AuditLines tail(audit.end() - 3, audit.end());
  EXPECT_EQ(tail, (AuditLines{{"api_summary", "SSE 取消订阅 sse-2: 失败（句柄不存在或不属于本窗口）"},
                              {"api_summary", "SSE 取消订阅 sse-2: 成功"},
                              {"api_summary", "SSE 取消订阅 sse-2: 失败（句柄不存在或不属于本窗口）"}}));
}

TEST(NeuralConnect, StreamThatEndsAtOnceLeavesNoSubscription) {
  LoopbackEnv env;
  // Only the head is sent, so the stream ends before any event.
  env.backend.on(kPath, Answer::sse_head());
  CmdSession session(env.options(true, {"--linger", "0"}));
  ASSERT_EQ(session.call(connect(env, {{"lastEventId", "9"}}))["ok"]["handleId"], "sse-1");
  ASSERT_TRUE(session.wait_for([](const auto& lines) { return has_event(lines, "sse-1", "disconnected"); }));
  auto frames = session.events("neural-frame");
  ASSERT_EQ(frames.size(), 1u);
  // The cursor is the resume point the page sent, since no event moved it on. The closing frame
  // does not count itself, so frames is 0, and with no event behind it seq is null.
  EXPECT_EQ(frames[0], (json{{"cursor", "9"},
                             {"data", {{"cursor", "9"}, {"dropped", 0}}},
                             {"dropped", 0},
                             {"event", "disconnected"},
                             {"frames", 0},
                             {"handleId", "sse-1"},
                             {"seq", nullptr}}));
  // The reader removes its entry just after the closing frame; ask until it has.
  json active;
  // active begins as null, which differs from the wanted reply, so status is asked at least once;
  // 500 tries bound the wait.
  for (int i = 0; i < 500 && active != json{{"ok", {{"active", 0}}}}; ++i) active = session.call(status());
  EXPECT_EQ(active, (json{{"ok", {{"active", 0}}}}));
  EXPECT_EQ(session.call(replay("sse-1"))["ok"]["frames"], json::array());
  EXPECT_EQ(session.call(disconnect("sse-1")), (json{{"ok", {{"cancelled", false}}}}));
}

}  // namespace
}  // namespace orvik::test
