#pragma once
// The two kinds of speech session, one entry each: the interview's
// recognition stream (asr_stream.h) and the realtime speech session
// (moss_session.h). Every command of either goes through the one machinery
// with its entry (session_start.h, session_commands.h).
#include "commands/speech/session_kind.h"

namespace orvik {

extern const speech::SessionKind kAsrStream;
extern const speech::SessionKind kMossSession;

}  // namespace orvik
