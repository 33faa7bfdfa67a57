#pragma once
// The interview's speech-recognition stream: a websocket to the interview
// service under the API base, on the channel "asr" or "seeduplex". Each
// server text becomes "iv-asr-frame" named "asr." + its type.
#include <string>
#include <string_view>

#include "commands/command.h"
#include "commands/speech/session_kind.h"

namespace orvik {

// "asr." followed by the type.
std::string asr_event_name(std::string_view type);

// The reader's rule: a text message as JSON (else {"message", "type":
// "error"}), named by its text member `type` (else "error"); nothing else
// makes an event.
std::optional<speech::FrameContent> asr_frame(ws::Message& message);

}  // namespace orvik
