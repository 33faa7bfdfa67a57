#pragma once
// The command bodies both kinds share: queueing to a session, one audio
// frame, and removing a session. They run on the window thread and only
// lock, copy, unlock and queue.
#include <memory>

#include "commands/command.h"
#include "commands/speech/session_kind.h"
#include "net/ws/outbox.h"

namespace orvik::speech {

// The registry of the kind's sessions, each holding the sender of its
// outgoing queue.
std::shared_ptr<StreamRegistry> sessions(App& app, const SessionKind& kind);

// True when queued, false when the session's queue no longer takes messages;
// the kind's NOT_FOUND text when there is no session under `handle`.
Result<bool> queue_to_session(App& app, const SessionKind& kind, StreamHandle handle, ws::Message message);

// One audio frame: the frame is checked first, then queued as one binary
// message.
Reply queue_audio_frame(App& app, const SessionKind& kind, StreamHandle handle, const std::string& pcm_base64);

// True when a session was removed. Nothing is sent by this step; the session
// drains its queue, closes and sends its last event by itself.
Reply remove_session(App& app, const SessionKind& kind, StreamHandle handle);

}  // namespace orvik::speech
