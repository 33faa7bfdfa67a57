// iv_asr_stream_audio and iv_asr_stream_close: what the recognition stream
// shares with the realtime session.
#include "contract/speech_handlers.h"

#include "commands/speech/asr_stream.h"
#include "commands/speech/session_commands.h"

namespace orvik {

Reply handlers::iv_asr_stream_audio(App& app, const contract::IvAsrStreamAudioArgs& args) {
  return speech::queue_audio_frame(app, kAsrStream, args.handle, args.pcm_base64);
}

Reply handlers::iv_asr_stream_close(App& app, const contract::IvAsrStreamCloseArgs& args) {
  return speech::remove_session(app, kAsrStream, args.handle);
}

}  // namespace orvik
