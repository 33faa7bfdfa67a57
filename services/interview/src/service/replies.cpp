/*
 * Steps shared by route handlers: describing a turn as JSON, holding a reply back until the
 * session is kept, and lookups that throw the refusal, so a handler goes on only with a value it
 * can use.
 */
#include "service/replies.h"

namespace orvik::interview {

Json turn_outcome(const Turn& turn) {
  Json out;
  out["turn_id"] = turn.turn_id;
  out["phase"] = turn.phase;
  out["finished"] = turn.finished;
  Json cards = Json::array();
  for (const Card& card : turn.cards_updated) cards.push_back(card.to_json());
  out["cards_updated"] = cards;
  const Json readiness = turn.readiness.to_json();
  // Readiness members go flat beside turn_id. The named local outlives the loop, as items() only
  // refers to it.
  for (const auto& [key, value] : readiness.items()) out[key] = value;
  if (turn.plan) out["plan"] = *turn.plan;
  return out;
}

void reply_when_kept(ServiceState& state, Session& session, const http::Exchange& exchange, http::Reply reply) {
  // The callback owns its copies, since it may run after the handler returned.
  state.sessions.keep(session, [exchange, reply = std::move(reply)] { exchange.reply(reply); });
}

std::shared_ptr<Session> session_or_404(ServiceState& state, std::string_view id) {
  std::shared_ptr<Session> session = state.sessions.find(id);
  if (!session) throw RouteError(404, "这场访谈不存在或已结束");
  return session;
}

Voice voice_of(ServiceState& state, const Json& body) {
  std::string id = text_member(body, "voice_id", 64).value_or("");
  std::optional<Voice> voice = state.voices.resolve(id);
  if (!voice) throw BadRequest("未知音色 " + id);
  return *voice;
}

}  // namespace orvik::interview
