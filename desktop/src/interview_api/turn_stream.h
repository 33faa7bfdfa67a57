#pragma once
// interview_turn_stream posts one interview turn and hands its reply, an
// event stream, to a reader of its own; interview_turn_stream_abort stops
// a stream the page no longer wants.
#include "commands/command.h"

namespace orvik {

Reply interview_turn_stream(Invocation& in);
Reply interview_turn_stream_abort(Invocation& in);

}  // namespace orvik
