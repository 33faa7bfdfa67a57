/*
 * Binds the five session commands to their handlers, with start as the one Async entry. Audio and
 * stop are thin adapters that hand this session kind's registry to the shared speech routines.
 */
#include "moss_live/moss_commands.h"

#include "moss_live/moss_session.h"
#include "moss_live/moss_sessions.h"
#include "speech_ws/session_commands.h"

namespace orvik {

namespace {

// The temporary shared pointer lasts until the full expression ends, so the registry reference
// stays valid throughout the call.
Reply audio(Invocation& in) { return speech::queue_audio_frame(in, kMossSession, *moss_sessions(in.app)); }
Reply stop(Invocation& in) { return speech::remove_session(in, *moss_sessions(in.app)); }

}  // namespace

std::vector<CommandSpec> moss_live_commands() {
  return {
      {"moss_live_start", CommandKind::Async, false, moss_live_start},
      {"moss_live_send", CommandKind::Sync, false, moss_live_send},
      {"moss_live_audio", CommandKind::Sync, false, audio},
      {"moss_live_stop", CommandKind::Sync, false, stop},
      {"moss_live_status", CommandKind::Sync, false, moss_live_status},
  };
}

}  // namespace orvik
