// The commands both speech kinds have alike, each over its kind's entry:
// one audio frame for the session, and the session's end.
#include "contract/speech_handlers.h"

#include "commands/speech/session_commands.h"
#include "commands/speech/speech_kinds.h"

namespace orvik {

Reply handlers::iv_asr_stream_audio(App& app, const contract::IvAsrStreamAudioArgs& args) {
  return speech::queue_audio_frame(app, kAsrStream, args.handle, args.pcm_base64);
}

Reply handlers::moss_live_audio(App& app, const contract::MossLiveAudioArgs& args) {
  return speech::queue_audio_frame(app, kMossSession, args.handle, args.pcm_base64);
}

Reply handlers::iv_asr_stream_close(App& app, const contract::IvAsrStreamCloseArgs& args) {
  return speech::remove_session(app, kAsrStream, args.handle);
}

Reply handlers::moss_live_stop(App& app, const contract::MossLiveStopArgs& args) {
  return speech::remove_session(app, kMossSession, args.handle);
}

}  // namespace orvik
