// The interview routes: sessions (opened, read back, ended), whole turns,
// cards, plan, export, interruption, kickoff to the task board, and the voices.
#include <cmath>

#include "audio/pcm.h"
#include "audio/wav.h"
#include "core/base64.h"
#include "core/utf8.h"
#include "interview/plan.h"
#include "interview/slots.h"
#include "service/replies.h"
#include "service/routes.h"
#include "service/spoken.h"
#include "speech/recognizer.h"

namespace orvik::interview {

namespace {

using http::Exchange;
using http::Method;
using http::Reply;
using http::Request;

constexpr std::size_t kMaxTurnChars = 2000;
constexpr std::size_t kMaxExports = 8;

std::string route(std::string_view tail) { return std::string(kInterviewPrefix) + std::string(tail); }

// The reply's words, tone, subtitle lines and audio, as a whole reply gives them.
void put_speech(Json& out, const Utterance& said, const SpokenReply& spoken) {
  out["reply"] = said.text;
  out["emotion"] = said.emotion;
  out["emotion_intensity"] = said.intensity;
  out["subtitle"] = spoken.subtitle();
  out["duration_ms"] = spoken.duration_ms();
  // A reply without audio leaves the member out, so a client has to treat `audio_base64` as
  // optional.
  if (auto wav = spoken.wav()) out["audio_base64"] = base64_encode(*wav);
}

// Opens a session and answers with the greeting. The name and voice are read before the session is
// created, so a body refused there leaves no session behind. The reply is filled in under the lock
// and copied into the callbacks, which therefore need not touch the session again.
void create_session(ServiceState& state, const Request& request, Exchange exchange) {
  Json body = body_object(request, true);
  std::string name(trim_blanks(text_member(body, "assistant_name", 32).value_or("")));
  Voice voice = voice_of(state, body);
  std::shared_ptr<Session> session = state.sessions.create(name);
  if (!session) throw RouteError(429, "同时进行的访谈太多，请稍后再试");
  std::lock_guard lock(session->mutex);
  Utterance hello = session->interviewer.open();
  Json out;
  out["session_id"] = session->id;
  out["assistant_name"] = session->interviewer.assistant_name();
  out["phase"] = session->interviewer.phase();
  out["readiness"] = session->interviewer.readiness().to_json();
  out["voice_id"] = voice.id;
  out["recognition_language"] = kRecognitionLanguage;
  // Answered once it is kept: a restart then still knows it.
  state.sessions.keep(*session, [&state, exchange, out, hello, voice] {
    speak(state.synth, hello.sentences, voice.settings, nullptr, nullptr,
          [exchange, out, hello](SpokenReply spoken) mutable {
            put_speech(out, hello, spoken);
            exchange.reply(Reply::json(200, out));
          });
  });
}

// Answers one text in a single reply. A turn still in flight is detached from the session under
// the same lock that takes the new answer, so no other request can pick it up in between.
void whole_turn(ServiceState& state, const Request& request, Exchange exchange) {
  Json body = body_object(request);
  std::shared_ptr<Session> session = session_or_404(state, required_text(body, "session_id", 64));
  std::string text(trim_blanks(required_text(body, "text", kMaxTurnChars)));
  if (text.empty()) throw BadRequest("text 不能为空");
  // Called for its checks: a modality that is not text or is over 16 characters is refused.
  text_member(body, "modality", 16);
  Voice voice = voice_of(state, body);
  std::shared_ptr<TurnInFlight> superseded;
  {
    std::lock_guard lock(session->mutex);
    superseded = session->in_flight.lock();
    session->in_flight.reset();
    Turn turn = session->interviewer.answer(text);
    // Answered once the answer is kept.
    state.sessions.keep(*session, [&state, exchange, turn, voice] {
      speak(state.synth, turn.reply.sentences, voice.settings, nullptr, nullptr,
            [exchange, out = turn_outcome(turn), said = turn.reply](SpokenReply spoken) mutable {
              put_speech(out, said, spoken);
              exchange.reply(Reply::json(200, out));
            });
    });
  }
  // Told after the lock is released, so its work does not run inside this hold of the session's
  // mutex. No played position is known here, hence nullopt; interrupt() passes one when the client
  // sends it.
  if (superseded) superseded->interrupted(std::nullopt);
}

// Blank lines are dropped, but they count toward kMaxCriteria, and each line's length is measured
// before trimming: 199 characters with a space on either side make 201 and are refused.
std::vector<std::string> criteria_of(const Json& list) {
  std::vector<std::string> out;
  if (!list.is_array()) throw BadRequest("acceptance_criteria 需为文本列表");
  if (list.size() > kMaxCriteria) throw BadRequest("acceptance_criteria 最多 " + std::to_string(kMaxCriteria) + " 条");
  for (const auto& item : list) {
    if (!item.is_string() || utf8_length(item.get<std::string>()) > 200)
      throw BadRequest("acceptance_criteria 每条需为不超过 200 字的文本");
    std::string line(trim_blanks(item.get<std::string>()));
    if (!line.empty()) out.push_back(std::move(line));
  }
  return out;
}

// Changes one card, provided the client names the revision it saw. Everything in the path and body
// is checked before the session is locked, so a malformed request never reaches edit().
void patch_card(ServiceState& state, const Request& request, Exchange exchange) {
  std::shared_ptr<Session> session = session_or_404(state, *request.param("session"));
  std::optional<std::size_t> slot = slot_index(*request.param("slot"));
  if (!slot) throw RouteError(404, "没有这张需求卡");
  Json body = body_object(request);
  CardEdit edit;
  edit.statement = trim_blanks(required_text(body, "statement", kMaxStatementChars));
  if (edit.statement.empty()) throw BadRequest("statement 不能为空");
  edit.status = required_text(body, "status", 16);
  if (!is_card_status(edit.status)) throw BadRequest("未知卡片状态 " + edit.status);
  auto revision = body.find("expected_revision");
  // The integer test comes first because get<long>() would throw its own exception on a string and
  // turn 2.5 into 2. The upper bound keeps the value inside an int for the conversion below. Thus
  // 0 and 1000000 pass, -1 and 3.0 do not.
  if (revision == body.end() || !revision->is_number_integer() || revision->get<long>() < 0 ||
      revision->get<long>() > 1'000'000)
    throw BadRequest("expected_revision 需为非负整数");
  edit.expected_revision = revision->get<int>();
  edit.priority = text_member(body, "priority", 16);
  // Absent or null leaves the edit's criteria unset; an empty list is passed on as an empty list.
  if (auto it = body.find("acceptance_criteria"); it != body.end() && !it->is_null())
    edit.acceptance_criteria = criteria_of(*it);

  std::lock_guard lock(session->mutex);
  auto outcome = session->interviewer.edit(*slot, edit);
  if (const auto* stale = std::get_if<StaleRevision>(&outcome))
    throw RouteError(409, "这张卡已经被改过了，请刷新后再改", Json{{"current_revision", stale->current}});
  reply_when_kept(state, *session, exchange,
                  Reply::json(200, Json{{"card", std::get<Card>(outcome).to_json()},
                                        {"readiness", session->interviewer.readiness().to_json()}}));
}

// Asks the interviewer for a plan. When there is none, the reply is still a 200, with `blocked`
// and what is missing or in conflict, so clients must look at the body and not at the status.
void request_plan(ServiceState& state, const Request& request, Exchange exchange) {
  std::shared_ptr<Session> session = session_or_404(state, *request.param("session"));
  std::lock_guard lock(session->mutex);
  // A copy, taken before plan() can replace the last one. With no earlier plan it is empty, which
  // differs from any plan, so a first plan is kept before it is answered.
  const std::optional<Json> before = session->interviewer.last_plan();
  if (std::optional<Json> plan = session->interviewer.plan()) {
    // A new version is the interview's to keep; the same one again changed nothing.
    if (plan != before) return reply_when_kept(state, *session, exchange, Reply::json(200, *plan));
    return exchange.reply(Reply::json(200, *plan));
  }
  Readiness r = session->interviewer.readiness();
  exchange.reply(Reply::json(200, Json{{"blocked", true}, {"missing", r.missing}, {"conflicts", r.conflicts}}));
}

// Renders the last plan as Markdown; it makes no plan itself and answers 409 without one. The lock
// is held while plan, cards and exports are used, so all three belong to the same moment.
Reply export_plan(ServiceState& state, const Request& request) {
  std::shared_ptr<Session> session = session_or_404(state, *request.param("session"));
  std::lock_guard lock(session->mutex);
  const std::optional<Json>& plan = session->interviewer.last_plan();
  if (!plan) throw RouteError(409, "还没有方案，先生成方案再导出");
  const int version = plan->value("version", 1);
  std::string markdown = plan_markdown(*plan, session->interviewer.cards());
  // Kept with the session, in memory, under this name.
  std::string path = "sessions/" + session->id + "/需求实施方案-v" + std::to_string(version) + ".md";
  // Added before trimming, so the list briefly holds one more than the limit: the ninth export
  // pushes out the first. Exporting the same version again adds a second entry with the same path.
  session->exports.emplace_back(path, markdown);
  if (session->exports.size() > kMaxExports) session->exports.erase(session->exports.begin());
  return Reply::json(200, Json{{"markdown", markdown}, {"path", path}, {"version", version}});
}

// Everything a client that lost its page needs to show the interview again.
Reply session_state(ServiceState& state, const Request& request) {
  std::shared_ptr<Session> session = session_or_404(state, *request.param("session"));
  // One lock for the whole reply, so messages, cards, phase and readiness describe the same
  // moment.
  std::lock_guard lock(session->mutex);
  const Interviewer& interviewer = session->interviewer;
  Json messages = Json::array();
  for (const Said& said : interviewer.transcript()) {
    Json line{{"role", said.role}, {"text", said.text}};
    if (!said.emotion.empty()) line["emotion"] = said.emotion;
    messages.push_back(std::move(line));
  }
  Json cards = Json::array();
  for (const Card& card : interviewer.cards()) cards.push_back(card.to_json());
  Json out{{"session_id", session->id},
           {"assistant_name", interviewer.assistant_name()},
           {"phase", interviewer.phase()},
           {"finished", interviewer.finished()},
           {"messages", std::move(messages)},
           {"cards", std::move(cards)},
           {"readiness", interviewer.readiness().to_json()},
           {"recognition_language", kRecognitionLanguage}};
  if (interviewer.last_plan()) out["plan"] = *interviewer.last_plan();
  return Reply::json(200, out);
}

// Ends a session. The callback carries only the id and the exchange, so the reply does not depend
// on the session still existing; the local pointer keeps the session alive long enough to find its
// turn.
void delete_session(ServiceState& state, const Request& request, Exchange exchange) {
  const std::string id(*request.param("session"));
  // Answered once its file is gone too.
  std::shared_ptr<Session> session = state.sessions.remove(id, [exchange, id] {
    exchange.reply(Reply::json(200, Json{{"deleted", true}, {"session_id", id}}));
  });
  if (!session) throw RouteError(404, "这场访谈不存在或已结束");
  std::shared_ptr<TurnInFlight> in_flight;
  {
    std::lock_guard lock(session->mutex);
    in_flight = session->in_flight.lock();
  }
  if (in_flight) in_flight->session_gone();
}

// Interrupts the turn in flight, if there is one. The turn is detached under the lock, so of two
// interrupts in a row only one gets it and the other answers `interrupted: false`.
Reply interrupt(ServiceState& state, const Request& request) {
  std::shared_ptr<Session> session = session_or_404(state, *request.param("session"));
  Json body = body_object(request, true);
  std::optional<long> played;
  if (auto it = body.find("played_ms"); it != body.end() && !it->is_null()) {
    if (!it->is_number() || !std::isfinite(it->get<double>()) || it->get<double>() < 0)
      throw BadRequest("played_ms 需为不小于 0 的数");
    // Capped before rounding so the result fits a long: 1250.6 becomes 1251, and 1e300 becomes
    // 3600000, one hour in milliseconds.
    played = std::lround(std::min(it->get<double>(), 3.6e6));
  }
  std::shared_ptr<TurnInFlight> in_flight;
  {
    std::lock_guard lock(session->mutex);
    in_flight = session->in_flight.lock();
    session->in_flight.reset();
  }
  if (in_flight) in_flight->interrupted(played);
  Json out{{"interrupted", in_flight != nullptr}};
  if (played) out["played_ms"] = *played;
  return Reply::json(200, out);
}

// Starts a project on the task board from the last plan. The plan is copied under the lock and the
// board is called without it, so a turn in the same session need not wait for the board.
void kickoff(ServiceState& state, const Request& request, Exchange exchange) {
  std::shared_ptr<Session> session = session_or_404(state, *request.param("session"));
  std::optional<Json> plan;
  {
    std::lock_guard lock(session->mutex);
    plan = session->interviewer.last_plan();
  }
  if (!plan) throw RouteError(409, "还没有方案，先生成方案再开工");
  auto started = state.board.start(*plan, session->id);
  if (auto* refused = std::get_if<Board::Refusal>(&started)) throw RouteError(429, refused->message);
  // Answered once the project is kept.
  state.writer->after_pending([exchange, project = std::get<Json>(started)] {
    exchange.reply(Reply::json(200, Json{{"project", project}}));
  });
}

Json voice_json(const VoiceState& v) {
  Json j{{"voice_id", v.voice.id},   {"label", v.voice.label}, {"style", v.voice.style},
         {"gender", v.voice.gender}, {"status", v.status},     {"probe_message", v.probe_message}};
  if (!v.voice.bot_key.empty()) j["bot_key"] = v.voice.bot_key;
  return j;
}

Reply list_voices(ServiceState& state, const Request&) {
  Json voices = Json::array();
  for (const auto& v : state.voices.list()) voices.push_back(voice_json(v));
  return Reply::json(200, Json{{"voices", voices}, {"default_voice", state.voices.default_id()}});
}

// `count` is the number of voices with a bot key, not of all voices.
Reply voice_roster(ServiceState& state, const Request&) {
  Json bound = Json::array();
  for (const auto& v : state.voices.list())
    if (!v.voice.bot_key.empty()) bound.push_back(Json{{"voice_id", v.voice.id}, {"bot_key", v.voice.bot_key}});
  return Reply::json(200, Json{{"count", bound.size()}, {"voices", bound}});
}

// Shared by preview and verify. A missing id ends as a BadRequest, an unknown one as a 404; both
// are thrown before any synthesis starts.
Voice known_voice(ServiceState& state, const Request& request) {
  Json body = body_object(request);
  std::string id = required_text(body, "voice_id", 64);
  std::optional<Voice> voice = state.voices.find(id);
  if (!voice) throw RouteError(404, "音色不存在 " + id);
  return *voice;
}

std::string sample_line(const Voice& voice) {
  // A prefix test: `en` and `en-us` both get the English line, every name that starts otherwise
  // the Chinese one.
  return voice.settings.espeak_name.rfind("en", 0) == 0
             ? "Hello, this is how I sound. Let's talk about what you want to build."
             : "你好，我是" + voice.label + "。这是我说话的声音。";
}

void preview_voice(ServiceState& state, const Request& request, Exchange exchange) {
  Voice voice = known_voice(state, request);
  state.synth.speak(sample_line(voice), voice.settings, [exchange, id = voice.id](std::optional<Pcm> audio) {
    Json out{{"voice_id", id}};
    // Without audio the reply is still a 200, holding just the voice id.
    if (audio && !audio->samples.empty()) {
      out["audio_base64"] = base64_encode(write_wav(*audio));
      out["duration_ms"] = static_cast<int>(audio->seconds() * 1000);
    }
    exchange.reply(Reply::json(200, out));
  });
}

void verify_voice(ServiceState& state, const Request& request, Exchange exchange) {
  Voice voice = known_voice(state, request);
  state.synth.speak(sample_line(voice), voice.settings, [&state, exchange, id = voice.id](std::optional<Pcm> audio) {
    // Sound has to be both long enough and loud enough: 0.25 s of speech fails, and so does a
    // second of silence, whose rms is 0. The first test guards the dereferences after it.
    const bool ok = audio && audio->seconds() > 0.3 && rms(audio->samples) > 0.01;
    std::string message = ok ? "本机合成正常（" + std::to_string(static_cast<int>(audio->seconds() * 1000)) + " ms）"
                             : "本机无法用这个音色合成声音";
    state.voices.record(id, ok, message);
    exchange.reply(Reply::json(
        200, Json{{"voice_id", id}, {"ok", ok}, {"status", ok ? "verified" : "rejected"}, {"message", message}}));
  });
}

}  // namespace

void add_interview_routes(http::Router& router, ServiceState& state) {
  const Guard& g = state.guard;
  // Adapters that bind the state to the functions above. Their parameters select the Guard::wrap
  // overload: one taking only a Request becomes a plain handler, one taking an Exchange too an
  // asynchronous one. Both capture `state` by reference, so it must outlive the router.
  auto with = [&state](auto f) { return [&state, f](const Request& r) { return f(state, r); }; };
  auto with_async = [&state](auto f) { return [&state, f](const Request& r, Exchange e) { f(state, r, e); }; };
  router.route_async(Method::post, route("/session"), g.wrap(with_async(create_session)));
  router.route_async(Method::post, route("/turn"), g.wrap(with_async(whole_turn)));
  router.route(Method::get, route("/voices"), g.wrap(with(list_voices)));
  router.route(Method::get, route("/voices/roster"), g.wrap(with(voice_roster)));
  router.route_async(Method::post, route("/voices/preview"), g.wrap(with_async(preview_voice)));
  router.route_async(Method::post, route("/voices/verify"), g.wrap(with_async(verify_voice)));
  router.route_async(Method::patch, route("/{session}/cards/{slot}"), g.wrap(with_async(patch_card)));
  router.route_async(Method::post, route("/{session}/plan"), g.wrap(with_async(request_plan)));
  router.route(Method::post, route("/{session}/export"), g.wrap(with(export_plan)));
  router.route(Method::post, route("/{session}/interrupt"), g.wrap(with(interrupt)));
  router.route_async(Method::post, route("/{session}/kickoff"), g.wrap(with_async(kickoff)));
  router.route(Method::get, route("/{session}"), g.wrap(with(session_state)));
  router.route_async(Method::delete_, route("/{session}"), g.wrap(with_async(delete_session)));
}

}  // namespace orvik::interview
