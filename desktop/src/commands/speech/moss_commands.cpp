// moss_live_audio and moss_live_stop: what the realtime session shares with
// the recognition stream.
#include "contract/speech_handlers.h"

#include "commands/speech/moss_session.h"
#include "commands/speech/session_commands.h"

namespace orvik {

Reply handlers::moss_live_audio(App& app, const contract::MossLiveAudioArgs& args) {
  return speech::queue_audio_frame(app, kMossSession, args.handle, args.pcm_base64);
}

Reply handlers::moss_live_stop(App& app, const contract::MossLiveStopArgs& args) {
  return speech::remove_session(app, kMossSession, args.handle);
}

}  // namespace orvik
