#pragma once
// Pieces of replies that more than one route gives, and the lookups that
// refuse with the route's status.
#include <memory>
#include <string_view>

#include "interview/interviewer.h"
#include "service/guard.h"
#include "service/sessions.h"
#include "service/state.h"
#include "speech/voices.h"

namespace orvik::interview {

// What a turn changed: turn_id, phase, finished, cards_updated, the
// readiness (ready, missing, conflicts, required) and, when there is one, plan.
Json turn_outcome(const Turn& turn);

// Called with the session's mutex held, after it changed: `reply` goes out
// once the change is kept.
void reply_when_kept(ServiceState& state, Session& session, const http::Exchange& exchange, http::Reply reply);

// 404 for an unknown session.
std::shared_ptr<Session> session_or_404(ServiceState& state, std::string_view id);
// The voice named by the body's `voice_id` (the default when absent); 400
// for an unknown one.
Voice voice_of(ServiceState& state, const Json& body);

}  // namespace orvik::interview
