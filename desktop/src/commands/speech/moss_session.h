#pragma once
// The realtime speech session: a websocket to the service's fixed endpoint,
// its key in the Authorization header over TLS only. The page sends allowed
// actions and audio; everything the service sends becomes "iv-moss-frame".
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "commands/command.h"
#include "commands/speech/session_kind.h"

namespace orvik {

// The `event` member when it is a non-empty text, else the `action` member
// alike, else the kind's own word for an event (frames::moss::kEvent).
std::string moss_event_name(const nlohmann::json& data);

// The reader's rule: a text message as JSON (else {"raw"}), named by
// moss_event_name; a binary message as frames::moss::kAudio with its bytes in `b64`.
std::optional<speech::FrameContent> moss_frame(ws::Message& message);

}  // namespace orvik
