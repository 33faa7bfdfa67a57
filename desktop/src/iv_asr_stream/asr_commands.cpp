#include "iv_asr_stream/asr_commands.h"

#include "iv_asr_stream/asr_sessions.h"
#include "iv_asr_stream/asr_stream.h"
#include "speech_ws/session_commands.h"

namespace orvik {

namespace {

Reply audio(Invocation& in) { return speech::queue_audio_frame(in, kAsrStream, *asr_sessions(in.app)); }
Reply close(Invocation& in) { return speech::remove_session(in, *asr_sessions(in.app)); }

}  // namespace

std::vector<CommandSpec> asr_stream_commands() {
  return {
      {"iv_asr_stream_start", CommandKind::Async, false, iv_asr_stream_start},
      {"iv_asr_stream_audio", CommandKind::Sync, false, audio},
      {"iv_asr_stream_stop", CommandKind::Sync, false, iv_asr_stream_stop},
      {"iv_asr_stream_close", CommandKind::Sync, false, close},
  };
}

}  // namespace orvik
