// The service as a program: routes and statuses, a whole interview, the
// turn stream, interruption, the task board.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "contract/frames.h"
#include "support/clients.h"
#include "support/interview_answers.h"
#include "support/random_ids.h"
#include "support/service_process.h"

namespace orvik::test {
namespace {

// Ten answers, each of which fills one card; the last one finishes the interview. Tests rely on
// the order: the first is the goal, the second the actors.
const std::vector<std::string>& kAnswers = kCoffeeShopAnswers;

std::string iv(const std::string& tail) { return "/api/v1/interview" + tail; }
std::string cao(const std::string& tail) { return "/api/v1/cao" + tail; }

// Each test gets a service process of its own, so sessions and projects do not carry over from one
// test to the next. The helpers expect success; a test that wants a refusal uses `call` and looks
// at the status itself.
class Service : public testing::Test {
 protected:
  // Three places bound what a test may leave open: a fourth interview is answered with 429 until
  // one is closed.
  ServiceProcess service{{"--board-step-ms", "0", "--max-sessions", "3"}};

  // Runs after each test of the fixture, so a service that crashed on the way or does not stop
  // cleanly fails the test even when its replies were right.
  void TearDown() override { EXPECT_EQ(service.terminate(), 0) << service.error_output(); }

  std::uint16_t port() const { return service.port(); }

  // A status other than 200 is recorded and the body parsed all the same, so the test goes on with
  // the service's error object.
  Json post(const std::string& path, const Json& body = Json::object()) {
    HttpReply reply = call(port(), "POST", path, body);
    EXPECT_EQ(reply.status, 200) << path << " " << reply.body.substr(0, 300);
    return json_of(reply);
  }

  std::string open_session(const std::string& name = "Velka") {
    return post(iv("/session"), Json{{"assistant_name", name}})["session_id"];
  }

  Json answer(const std::string& session, const std::string& text) {
    return post(iv("/turn"), Json{{"session_id", session}, {"text", text}});
  }

  // A session whose next answer is the last, so its reply is the long summary.
  std::string session_before_the_last_answer() {
    std::string s = open_session();
    // Stops one short of the end. Writing the bound as `i + 1 < size()` avoids `size() - 1`, which
    // would wrap round to a huge number for an empty list.
    for (std::size_t i = 0; i + 1 < kAnswers.size(); ++i) answer(s, kAnswers[i]);
    return s;
  }

  // A turn stream begun: the head read, the body still to come.
  std::unique_ptr<RawClient> begin_stream(const std::string& session, const std::string& text) {
    // The client is handed back open, so that the test can interrupt the turn or end the session
    // between the head and the body.
    auto client = std::make_unique<RawClient>(port());
    client->send_request("POST", iv("/turn/stream?once=0"), with_key({{"Content-Type", "application/json"}}),
                         Json{{"session_id", session}, {"text", text}, {"modality", "text"}, {"synth", true}}.dump());
    ReplyHead head = client->read_head();
    EXPECT_EQ(head.status, 200);
    // Finding the text at position 0 is a check of the beginning alone, which allows a parameter
    // such as a charset to follow the type.
    EXPECT_EQ(head.header("Content-Type").value_or("").rfind("text/event-stream", 0), 0u);
    return client;
  }

  std::vector<SseEvent> rest_of(RawClient& client) {
    std::string body;
    // Reads until an empty chunk marks the end of the body, so this returns when the service
    // closes the turn; whatever should happen during a turn must be done before the call.
    for (std::string chunk = client.read_chunk(30s); !chunk.empty(); chunk = client.read_chunk(30s)) body += chunk;
    return parse_events(body);
  }
};

// The cases share one session and run in order. None of them completes a turn or an edit, so the
// interview stays without cards, and export and kickoff still answer 409 when their turn comes.
TEST_F(Service, RoutesAnswerWithTheStatusesClientsTellApart) {
  const std::string s = open_session();
  struct Case {
    const char* method;
    std::string path;
    enum class Key { none, wrong, right } key;
    std::string body;
    int status;
  };
  using K = Case::Key;
  // Some requests have two things wrong, and the status shows which is looked at first. A missing
  // key gives 401 even for an unknown interview; `m7` as a member, 99 steps or a file request
  // without a path give 400 even though the project does not exist.
  const std::vector<Case> cases = {
      {"POST", iv("/session"), K::none, "", 401},
      {"POST", iv("/session"), K::wrong, "", 403},
      {"GET", iv("/voices"), K::wrong, "", 403},
      {"GET", cao("/projects"), K::none, "", 401},
      {"GET", iv("/voices"), K::right, "", 200},
      {"POST", iv("/turn"), K::right, "{not json", 400},
      {"POST", iv("/turn"), K::right, "[1,2]", 400},
      {"POST", iv("/turn"), K::right, R"({"text":"hi"})", 400},
      {"POST", iv("/turn"), K::right, R"({"session_id":"ivs_gone","text":"hi"})", 404},
      {"POST", iv("/turn"), K::right, R"({"session_id":")" + s + R"(","text":"  \n "})", 400},
      {"POST", iv("/turn"), K::right, R"({"session_id":")" + s + R"(","text":5})", 400},
      {"POST", iv("/turn"), K::right, R"({"session_id":")" + s + R"(","text":"hi","voice_id":"nobody"})", 400},
      {"POST", iv("/turn/stream?once=2"), K::right, R"({"session_id":")" + s + R"(","text":"hi"})", 400},
      {"POST", iv("/turn/stream?once=1"), K::right, R"({"session_id":"ivs_gone","text":"hi"})", 404},
      {"POST", iv("/turn/stream?once=1"), K::right, R"({"session_id":")" + s + R"(","text":"hi","synth":"yes"})", 400},
      {"PATCH", iv("/" + s + "/cards/nothing"), K::right,
       R"({"statement":"x","status":"confirmed","expected_revision":0})", 404},
      {"PATCH", iv("/" + s + "/cards/goal"), K::right, R"({"statement":"x","status":"weird","expected_revision":0})",
       400},
      {"PATCH", iv("/" + s + "/cards/goal"), K::right, R"({"statement":"x","status":"confirmed"})", 400},
      {"PATCH", iv("/" + s + "/cards/goal"), K::right,
       R"({"statement":"x","status":"confirmed","expected_revision":7})", 409},
      {"PATCH", iv("/" + s + "/cards/goal"), K::right,
       R"({"statement":" ","status":"confirmed","expected_revision":0})", 400},
      {"POST", iv("/" + s + "/plan"), K::right, "", 200},
      {"POST", iv("/" + s + "/export"), K::right, "", 409},
      {"POST", iv("/" + s + "/kickoff"), K::right, "", 409},
      {"POST", iv("/ivs_gone/plan"), K::right, "", 404},
      {"POST", iv("/" + s + "/interrupt"), K::right, R"({"played_ms":-5})", 400},
      {"POST", iv("/" + s + "/interrupt"), K::right, "", 200},
      {"DELETE", iv("/ivs_gone"), K::right, "", 404},
      {"GET", iv("/ivs_gone"), K::none, "", 401},
      {"GET", iv("/ivs_gone"), K::right, "", 404},
      {"POST", iv("/voices/preview"), K::right, R"({"voice_id":"nobody"})", 404},
      {"POST", iv("/voices/verify"), K::right, "{}", 400},
      {"PUT", iv("/session"), K::right, "", 405},
      {"GET", iv("/no/such/route/here"), K::right, "", 404},
      {"POST", iv("/asr"), K::right, "abc", 400},
      {"GET", iv("/asr/stream"), K::right, "", 426},
      {"GET", cao("/projects/cao_0000000000"), K::right, "", 404},
      {"POST", cao("/projects/cao_0000000000/pause"), K::right, "", 404},
      {"GET", cao("/projects/cao_0000000000/file"), K::right, "", 400},
      {"POST", cao("/projects/cao_0000000000/members/m7/voice"), K::right, R"({"voice_id":""})", 400},
      {"POST", cao("/projects/cao_0000000000/advance"), K::right, R"({"steps":99})", 400},
  };
  for (const Case& c : cases) {
    Headers headers;
    // With no key the header is left out altogether, which is answered with 401; a key that does
    // not match is answered with 403.
    if (c.key == K::right) headers = with_key();
    if (c.key == K::wrong) headers = {{"X-API-Key", "some-other-key-000"}};
    if (!c.body.empty()) headers.emplace_back("Content-Type", "application/json");
    HttpReply reply = request(port(), c.method, c.path, headers, c.body);
    EXPECT_EQ(reply.status, c.status) << c.method << " " << c.path << " " << c.body.substr(0, 80) << " → "
                                      << reply.body.substr(0, 200);
    // Clients read the reason from the `error` member, so each refusal in the table must be JSON
    // that has one.
    if (c.status >= 400) {
      EXPECT_TRUE(json_of(reply).contains("error")) << c.path;
    }
  }
  // A body over the limit is refused from its head, unread.
  RawClient oversized(port());
  // The length announced is 2 * 1024 * 1024 = 2097152 bytes and none of them is sent. A service
  // that waited for the body before judging it would leave the read below without an answer.
  oversized.send("POST " + iv("/turn") + " HTTP/1.1\r\nHost: 127.0.0.1\r\nX-API-Key: " + kServiceKey +
                 "\r\nContent-Type: application/json\r\nContent-Length: 2097152\r\n\r\n");
  EXPECT_EQ(oversized.read_head().status, 413);

  // Still there, and still itself.
  EXPECT_EQ(call(port(), "GET", iv("/voices")).status, 200);
  EXPECT_TRUE(service.running());
}

TEST_F(Service, OpenInterviewsAreBounded) {
  open_session();
  open_session();
  const std::string third = open_session();
  HttpReply full = call(port(), "POST", iv("/session"), Json::object());
  EXPECT_EQ(full.status, 429);
  // The next opening follows straight after this reply, so the place has to be free by the time
  // the deletion is answered.
  EXPECT_EQ(call(port(), "DELETE", iv("/" + third)).status, 200);
  EXPECT_EQ(call(port(), "POST", iv("/session"), Json::object()).status, 200) << "a closed interview frees its place";
}

// Whoever holds a session id reads and ends that interview: ids come from
// the system's random source, so neither a service started again nor one
// started beside it at the same moment gives out an id seen before.
TEST(ServiceIds, SessionIdsAre128RandomBitsThatNoServiceGivesTwice) {
  std::vector<std::string> ids;
  // ASSERT macros return from the function they stand in, so this lambda must return void, and a
  // failure in it ends that draw without ending the test.
  auto draw = [&ids](ServiceProcess& service) {
    // Closing each interview before opening the next keeps one open at a time, so 48 ids can be
    // drawn without running into the limit on open interviews.
    for (int i = 0; i < 48; ++i) {
      HttpReply opened = call(service.port(), "POST", iv("/session"), Json::object());
      ASSERT_EQ(opened.status, 200) << opened.body;
      ids.push_back(json_of(opened)["session_id"]);
      ASSERT_EQ(call(service.port(), "DELETE", iv("/" + ids.back())).status, 200);
    }
  };
  {
    // Both run at once, so ids made from a start time or a plain counter could coincide between
    // them.
    ServiceProcess first;
    ServiceProcess beside;
    draw(first);
    draw(beside);
  }  // both killed
  ServiceProcess again;
  draw(again);
  // The ids of the three services are judged together, 3 * 48 = 144 of them, so a repeat between
  // two services shows as well as one within a service.
  EXPECT_EQ(unguessable_ids_problem(ids, "ivs_"), std::nullopt);
}

TEST_F(Service, AWholeInterviewEndsInAPlanThatStartsAProject) {
  const Json hello = post(iv("/session"), Json{{"assistant_name", "Tovan"}});
  const std::string s = hello["session_id"];
  EXPECT_NE(hello["reply"].get<std::string>().find("我是Tovan"), std::string::npos);
  // The greeting is spoken as three subtitle entries, and the first of them is itself an array of
  // three values.
  EXPECT_EQ(hello["subtitle"].size(), 3u);
  EXPECT_EQ(hello["subtitle"][0].size(), 3u);
  EXPECT_EQ(hello["audio_base64"].get<std::string>().rfind("UklGR", 0), 0u) << "a WAV file";

  Json last;
  // Answer `i` is turn `i + 1`, updates exactly one card with the answer's own words, and finishes
  // the interview when it is the tenth and no sooner.
  for (std::size_t i = 0; i < kAnswers.size(); ++i) {
    last = answer(s, kAnswers[i]);
    ASSERT_EQ(last["cards_updated"].size(), 1u);
    EXPECT_EQ(last["cards_updated"][0]["statement"], kAnswers[i]);
    EXPECT_EQ(last["turn_id"], static_cast<int>(i) + 1);
    EXPECT_EQ(last["finished"], i + 1 == kAnswers.size());
    EXPECT_FALSE(last["subtitle"].empty());
  }
  EXPECT_TRUE(last["ready"].get<bool>());
  EXPECT_EQ(last["missing"], Json::array());
  ASSERT_TRUE(last.contains("plan"));
  EXPECT_EQ(last["plan"]["version"], 1);
  // Asking for the plan again with no card changed gives the same version, so reading it does not
  // count as a change.
  EXPECT_EQ(post(iv("/" + s + "/plan"))["version"], 1);

  // The scope card was written once, so revision 1 matches and the edit makes it 2. The interview
  // stays ready, and the next request for the plan builds version 2 with the new words.
  HttpReply edited =
      call(port(), "PATCH", iv("/" + s + "/cards/scope"),
           Json{{"statement", "点单、取餐提醒和外卖"}, {"status", "confirmed"}, {"expected_revision", 1}});
  ASSERT_EQ(edited.status, 200) << edited.body;
  EXPECT_EQ(json_of(edited)["card"]["revision"], 2);
  EXPECT_TRUE(json_of(edited)["readiness"]["ready"].get<bool>());
  Json plan = post(iv("/" + s + "/plan"));
  EXPECT_EQ(plan["version"], 2);
  EXPECT_EQ(plan["scope"], "点单、取餐提醒和外卖");

  Json exported = post(iv("/" + s + "/export"));
  EXPECT_EQ(exported["markdown"].get<std::string>().rfind("# 需求实施方案 · 做一个咖啡店的网站", 0), 0u);
  // The file name carries the version of the plan exported: `v2`, since the edit above replaced
  // version 1.
  EXPECT_EQ(exported["path"], "sessions/" + s + "/需求实施方案-v2.md");

  const std::string project = post(iv("/" + s + "/kickoff"))["project"]["id"];
  EXPECT_EQ(project.rfind("cao_", 0), 0u);
  // A second kickoff succeeds but gives back the first project, and the list below still holds
  // just one.
  EXPECT_EQ(post(iv("/" + s + "/kickoff"))["project"]["id"], project) << "one project per interview";
  Json list = json_of(call(port(), "GET", cao("/projects")));
  ASSERT_EQ(list["projects"].size(), 1u);
  EXPECT_EQ(list["projects"][0]["status"], "running");
  // Twenty steps in a single call bring the project to its end at 100 percent; the table of routes
  // above shows 99 being turned down.
  Json done = post(cao("/projects/" + project + "/advance"), Json{{"steps", 20}});
  EXPECT_EQ(done["project"]["status"], "done");
  EXPECT_EQ(done["percent"], 100);
}

// A client that lost its page (a reload) shows the interview again from
// what the service gives back: every line said, whole and streamed turns
// alike, the cards, the readiness and the plan.
TEST_F(Service, AnInterviewReadBackHoldsWhatWasSaidItsCardsAndItsPlan) {
  const Json hello = post(iv("/session"), Json{{"assistant_name", "Tovan"}});
  EXPECT_EQ(hello["recognition_language"], "en-US");
  const std::string s = hello["session_id"];
  const Json first = answer(s, kAnswers[0]);
  // The second turn is streamed on purpose, so that the record read back has one turn of either
  // kind.
  auto stream = begin_stream(s, kAnswers[1]);
  const std::vector<SseEvent> streamed = rest_of(*stream);
  ASSERT_FALSE(streamed.empty());
  // A stream closes with `turn.reply` and then `turn.done`, so the complete text is in the last
  // event but one.
  const std::string streamed_reply = streamed[streamed.size() - 2].data["text"];

  // Asks the service anew at each call; `back` is therefore a snapshot and has to be read again
  // after more answers.
  auto read_back = [&] {
    HttpReply reply = call(port(), "GET", iv("/" + s));
    EXPECT_EQ(reply.status, 200) << reply.body.substr(0, 300);
    return json_of(reply);
  };
  Json back = read_back();
  EXPECT_EQ(back["session_id"], s);
  EXPECT_EQ(back["assistant_name"], "Tovan");
  EXPECT_EQ(back["phase"], "discovery");
  EXPECT_EQ(back["finished"], false);
  EXPECT_EQ(back["recognition_language"], "en-US");
  // The greeting comes first, then the answer and reply of each turn: 1 + 2 * 2 = 5 entries.
  // Comparing the whole array also pins that the user's entries carry no emotion.
  EXPECT_EQ(back["messages"], (Json{{{"role", "assistant"}, {"text", hello["reply"]}, {"emotion", hello["emotion"]}},
                                    {{"role", "user"}, {"text", kAnswers[0]}},
                                    {{"role", "assistant"}, {"text", first["reply"]}, {"emotion", first["emotion"]}},
                                    {{"role", "user"}, {"text", kAnswers[1]}},
                                    {{"role", "assistant"}, {"text", streamed_reply}, {"emotion", "curious"}}}));
  ASSERT_EQ(back["cards"].size(), 2u);
  EXPECT_EQ(back["cards"][0]["statement"], kAnswers[0]);
  EXPECT_EQ(back["cards"][1]["slot"], "actors");
  // With goal and actors filled, four slots are still missing. The interview has ten cards in the
  // end, so the list names those that readiness waits for, not each card yet to come.
  EXPECT_EQ(back["readiness"]["missing"], (Json{"scenario", "scope", "constraints", "acceptance"}));
  // There is no plan while the interview is unfinished, and the key is left out instead of being
  // null.
  EXPECT_FALSE(back.contains("plan"));

  for (std::size_t i = 2; i < kAnswers.size(); ++i) answer(s, kAnswers[i]);
  back = read_back();
  EXPECT_EQ(back["finished"], true);
  // One greeting and ten turns: 1 + 2 * 10 = 21 messages, and one card for each answer.
  EXPECT_EQ(back["messages"].size(), 1 + 2 * kAnswers.size());
  EXPECT_EQ(back["cards"].size(), kAnswers.size());
  EXPECT_EQ(back["readiness"]["ready"], true);
  EXPECT_EQ(back["plan"]["version"], 1);
  // The plan inside the record is the same object the plan route gives, and asking for it there
  // does not make a new version.
  EXPECT_EQ(back["plan"], post(iv("/" + s + "/plan")));
}

TEST_F(Service, TheTurnStreamSendsItsEventsInOrder) {
  const std::string s = open_session();
  auto client = begin_stream(s, kAnswers[0]);
  std::vector<SseEvent> events = rest_of(*client);
  std::vector<std::string> names = names_of(events);
  // The five names checked from the front and the three from the back need at least eight events.
  // The assertion ends the test before an index could run past the end.
  ASSERT_GE(names.size(), 8u);
  EXPECT_EQ(names.front(), "turn.thinking");
  EXPECT_EQ(names[1], "turn.reply.delta");
  EXPECT_EQ(names[2], "turn.sentence");
  EXPECT_EQ(names[3], "turn.tts");
  EXPECT_EQ(names[4], "turn.audio");
  const std::vector<std::string> tail(names.end() - 3, names.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"turn.track", "turn.reply", "turn.done"}));
  std::string so_far;
  int audio = 0;
  for (std::size_t i = 0; i < events.size(); ++i) {
    // Ids count from 1 over the whole stream, whatever the kind of event: `events[0]` has the id
    // "1".
    EXPECT_EQ(events[i].id, std::to_string(i + 1));
    if (events[i].event == "turn.reply.delta") {
      // A delta carries its own piece and the text up to and including it. Joining the pieces here
      // must give `so_far` at every step, and in the end the text of `turn.reply`.
      so_far += events[i].data["text"].get<std::string>();
      EXPECT_EQ(events[i].data["so_far"], so_far);
    }
    if (events[i].event == "turn.audio") {
      // `seq` counts the audio events alone, from 1, and goes on from sentence to sentence without
      // starting over.
      EXPECT_EQ(events[i].data["seq"], ++audio);
      EXPECT_EQ(events[i].data["data"].get<std::string>().rfind("UklGR", 0), 0u);
    }
  }
  const Json& reply = events[events.size() - 2].data;
  EXPECT_EQ(reply["text"], so_far);
  EXPECT_EQ(reply["emotion"], "curious");
  const Json& done = events.back().data;
  EXPECT_EQ(done["cards_updated"][0]["slot"], "goal");
  // The third event from the end is `turn.track`; the closing event must repeat the length given
  // there.
  EXPECT_EQ(done["duration_ms"], events[events.size() - 3].data["track"]["duration_ms"]);
  // A subtitle entry may need more than one piece of audio but not less than one, so the count of
  // entries is the lower bound.
  EXPECT_GE(audio, static_cast<int>(events[events.size() - 3].data["track"]["subtitle"].size()));

  // Without speech, in one piece: only the text events.
  HttpReply plain =
      call(port(), "POST", iv("/turn/stream?once=1"), Json{{"session_id", s}, {"text", kAnswers[1]}, {"synth", false}});
  // Here the reply comes as a single delta and a single sentence, and neither `turn.tts` nor
  // `turn.audio` is sent. The track is still there, so clients meet the same closing events with
  // or without speech.
  EXPECT_EQ(names_of(parse_events(plain.body)),
            (std::vector<std::string>{"turn.thinking", "turn.reply.delta", "turn.sentence", "turn.track", "turn.reply",
                                      "turn.done"}));
  EXPECT_EQ(answer(s, kAnswers[2])["turn_id"], 3) << "streamed and whole turns are one interview";
}

// The console takes one event of at most 256 KiB and holds at most 512 KiB
// unread: a longer event would cost the rest of the turn, its outcome too.
// The summary reads every card back, so its sentences are the longest.
TEST_F(Service, EveryStreamedEventOfTheSummaryFitsWhatTheConsoleTakes) {
  const std::vector<std::string>& answers = kSpokenCoffeeShopAnswers;
  // The audio travels inside the events, so their size is measured with two voices. Each voice
  // needs an interview of its own, which uses two of the three places.
  for (const char* voice : {"zh_female_vv_uranus_bigtts", "zh_male_wennuanahu_uranus_bigtts"}) {
    const std::string s = open_session();
    for (std::size_t i = 0; i + 1 < answers.size(); ++i) answer(s, answers[i]);
    auto client = std::make_unique<RawClient>(port());
    // Sent by hand because `begin_stream` has no way to choose a voice.
    client->send_request(
        "POST", iv("/turn/stream?once=0"), with_key({{"Content-Type", "application/json"}}),
        Json{{"session_id", s}, {"text", answers.back()}, {"voice_id", voice}, {"synth", true}}.dump());
    ASSERT_EQ(client->read_head().status, 200);
    const std::vector<SseEvent> events = rest_of(*client);
    ASSERT_FALSE(events.empty()) << voice;
    std::size_t largest = 0;
    int sentences = 0;
    int unvoiced = 0;
    bool voiced = true;
    for (const SseEvent& e : events) {
      // Puts the event back into the form it has on the wire, since the names, the line ends and
      // the closing blank line count towards the size as well as the data.
      const std::string text = "id: " + e.id + "\nevent: " + e.event + "\ndata: " + e.data.dump() + "\n\n";
      largest = std::max(largest, text.size());
      if (e.event == "turn.sentence") {
        // A sentence that arrives while the one before it has had no audio counts that earlier one
        // as unheard. For sentence, audio, sentence, sentence, audio the result is 1. `voiced`
        // starts as true so that the first sentence blames nothing.
        if (!voiced) ++unvoiced;
        ++sentences;
        voiced = false;
      }
      if (e.event == "turn.audio") voiced = true;
    }
    // 256 KiB is 256 * 1024 = 262144 bytes, and the largest event has to stay below that.
    EXPECT_LT(largest, 262144u) << voice;
    // Makes sure that the reply really is the long summary; a short one would fit the limit
    // without proving much.
    EXPECT_GE(sentences, 12) << voice;
    // The last sentence has no successor to count it, so it is added here if the stream ended
    // without audio for it.
    EXPECT_EQ(unvoiced + (voiced ? 0 : 1), 0) << voice << ": every sentence is heard";
    EXPECT_EQ(events.back().event, "turn.done") << voice;
    EXPECT_EQ(events.back().data["cards_updated"][0]["statement"], answers.back()) << voice;
    EXPECT_TRUE(events.back().data.contains("plan")) << voice;
  }
}

// The last answer's reply is the long summary, so its speech is still
// being made when the interruption arrives.
TEST_F(Service, AnInterruptionOrTheSessionsEndStopsTheTurnInFlight) {
  const std::string a = session_before_the_last_answer();
  const std::string b = session_before_the_last_answer();
  auto stream_a = begin_stream(a, kAnswers.back());
  // The head of the stream has been read, so the turn is under way. The position is given with a
  // fraction and comes back as a whole number, 1234.
  Json interrupted = post(iv("/" + a + "/interrupt"), Json{{"played_ms", 1234.4}});
  EXPECT_EQ(interrupted, (Json{{"interrupted", true}, {"played_ms", 1234}}));
  // Events sent before the interruption are still in the stream, so the test looks at the last one
  // instead of the first.
  std::vector<SseEvent> events = rest_of(*stream_a);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().event, "turn.interrupted");
  EXPECT_EQ(events.back().data["played_ms"], 1234);
  // Nine answers went before, which makes the interrupted turn the tenth.
  EXPECT_EQ(events.back().data["turn_id"], 10);
  // How far the turn had got when the interruption came depends on timing, so either stage is
  // accepted.
  EXPECT_TRUE(events.back().data["stage"] == "thinking" || events.back().data["stage"] == "speaking");
  // Interrupting with no turn in flight is not an error: the answer is still 200, with
  // `interrupted` false and no position.
  EXPECT_EQ(post(iv("/" + a + "/interrupt")), (Json{{"interrupted", false}})) << "nothing left to stop";
  // The turn itself was taken: the interview is finished.
  EXPECT_EQ(answer(a, "还有吗")["finished"], true);

  auto stream_b = begin_stream(b, kAnswers.back());
  // The deletion is answered while the stream is still open. The stream does not just break off:
  // it closes with `turn.error`, which carries the 404 that a request for the deleted interview
  // would get.
  EXPECT_EQ(call(port(), "DELETE", iv("/" + b)).status, 200);
  events = rest_of(*stream_b);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().event, "turn.error");
  EXPECT_EQ(events.back().data["http"], 404);
}

// Each way a turn ends, every event the service sends is a frame word of
// the contract and the last one a closing word; together they send every
// word the contract lists.
TEST_F(Service, EveryTurnEventIsAFrameWordOfTheContract) {
  // These two and the one opened in the table take up the three places, so a further case would
  // need an interview to be closed first.
  const std::string a = session_before_the_last_answer();
  const std::string b = session_before_the_last_answer();
  struct Case {
    const char* how;
    std::string session;
    std::string text;
    // What happens to the turn after its head has been read and before its events are. The lambdas
    // refer to `a` and `b`, which outlive the loop.
    std::function<void()> meanwhile;
    std::string_view closing;
  };
  const Case cases[] = {
      {"whole", open_session(), kAnswers[0], [] {}, frames::turn::kDone},
      // The last answer's reply is the long summary, still being spoken.
      {"interrupted", a, kAnswers.back(), [&] { post(iv("/" + a + "/interrupt")); }, frames::turn::kInterrupted},
      {"session ended", b, kAnswers.back(), [&] { EXPECT_EQ(call(port(), "DELETE", iv("/" + b)).status, 200); },
       frames::turn::kError},
  };
  std::set<std::string_view> sent;
  for (const Case& c : cases) {
    auto client = begin_stream(c.session, c.text);
    // Has to come before `rest_of`, which returns after the turn has ended, when there would be
    // nothing left to interrupt.
    c.meanwhile();
    const std::vector<SseEvent> events = rest_of(*client);
    ASSERT_FALSE(events.empty()) << c.how;
    for (const SseEvent& e : events) {
      auto word = std::find(frames::turn::kFrames.begin(), frames::turn::kFrames.end(), e.event);
      ASSERT_NE(word, frames::turn::kFrames.end()) << c.how << ": " << e.event;
      // The view stored is the contract's own word, not the event's name: `events` is destroyed at
      // the end of each round, and a view into it would dangle.
      sent.insert(*word);
    }
    EXPECT_EQ(events.back().event, c.closing) << c.how;
  }
  // Equality works both ways: a word added to the contract fails here until one of the three
  // endings sends it.
  EXPECT_EQ(sent, std::set<std::string_view>(frames::turn::kFrames.begin(), frames::turn::kFrames.end()));
}

TEST_F(Service, TheTaskBoardRoutesReadAndMoveAProject) {
  const std::string s = open_session();
  for (const auto& a : kAnswers) answer(s, a);
  const std::string id = post(iv("/" + s + "/kickoff"))["project"]["id"];
  const std::string p = "/projects/" + id;

  Json detail = json_of(call(port(), "GET", cao(p)));
  EXPECT_EQ(detail["project"]["status"], "running");
  EXPECT_EQ(detail["members"].size(), 5u);
  EXPECT_EQ(detail["tasks"][0]["status"], "running");
  EXPECT_EQ(detail["usage"]["estimated"], true);
  EXPECT_FALSE(json_of(call(port(), "GET", cao(p + "/messages")))["messages"].empty());
  EXPECT_EQ(json_of(call(port(), "GET", cao(p + "/evidence")))["evidence"][0]["phase"], "kickoff");

  EXPECT_EQ(post(cao(p + "/pause"))["project"]["status"], "paused");
  // Commands depend on the project's state. Pausing a paused project and retrying when nothing has
  // failed both give 409 and leave the state as it was, so the sequence can go on.
  EXPECT_EQ(call(port(), "POST", cao(p + "/pause"), Json::object()).status, 409);
  EXPECT_EQ(post(cao(p + "/resume"))["project"]["status"], "running");
  EXPECT_EQ(call(port(), "POST", cao(p + "/retry-failed"), Json::object()).status, 409);

  // The failing outcome hits the task that was running, the first one, and takes the whole project
  // to failed; the retry below sets it running again.
  Json failed = post(cao(p + "/advance"), Json{{"outcome", "fail"}});
  EXPECT_EQ(failed["project"]["status"], "failed");
  EXPECT_EQ(failed["tasks"][0]["status"], "failed");
  EXPECT_EQ(post(cao(p + "/retry-failed"))["project"]["status"], "running");

  Json grown = post(cao(p + "/workers"), Json{{"role", "backend"}, {"name", "后端 小王"}});
  // The new worker is the last in the list, and its id is taken from there for the removal below.
  const int added = grown["members"].back()["id"];
  // Member 1 belongs to the project's own five and may not be removed, whereas the added worker
  // may, which brings the count back to five.
  EXPECT_EQ(call(port(), "DELETE", cao(p + "/workers"), Json{{"member_id", 1}}).status, 409);
  EXPECT_EQ(json_of(call(port(), "DELETE", cao(p + "/workers"), Json{{"member_id", added}}))["members"].size(), 5u);
  EXPECT_EQ(
      post(cao(p + "/members/2/voice"), Json{{"voice_id", "zh_male_wennuanahu_uranus_bigtts"}})["member"]["voice_id"],
      "zh_male_wennuanahu_uranus_bigtts");
  EXPECT_EQ(call(port(), "POST", cao(p + "/members/2/voice"), Json{{"voice_id", "nobody"}}).status, 400);
  EXPECT_EQ(call(port(), "POST", cao(p + "/members/99/voice"), Json{{"voice_id", ""}}).status, 404);

  EXPECT_EQ(post(cao(p + "/advance"), Json{{"steps", 20}})["project"]["status"], "done");
  // The slash of the path is sent as `%2F` inside the query, and the reply names the decoded path.
  // The file is read after the project is done.
  Json file = json_of(call(port(), "GET", cao(p + "/file?path=docs%2Frequirements.md")));
  EXPECT_EQ(file["path"], "docs/requirements.md");
  EXPECT_NE(file["content"].get<std::string>().find("能收到取餐提醒"), std::string::npos);
  EXPECT_EQ(call(port(), "GET", cao(p + "/file?path=docs%2Fnothing.md")).status, 404);
  EXPECT_NE(json_of(call(port(), "GET", cao(p + "/report")))["markdown"].get<std::string>().find("进度：100%"),
            std::string::npos);
}

}  // namespace
}  // namespace orvik::test
