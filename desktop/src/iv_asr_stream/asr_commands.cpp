// iv_asr_stream_audio and iv_asr_stream_close: what the recognition stream
// shares with the realtime session.
#include "contract/asr_stream_handlers.h"

#include "iv_asr_stream/asr_stream.h"
#include "speech_ws/session_commands.h"

namespace orvik {

Reply handlers::iv_asr_stream_audio(App& app, const contract::IvAsrStreamAudioArgs& args) {
  return speech::queue_audio_frame(app, kAsrStream, args.handle, args.pcm_base64);
}

Reply handlers::iv_asr_stream_close(App& app, const contract::IvAsrStreamCloseArgs& args) {
  return speech::remove_session(app, kAsrStream, args.handle);
}

}  // namespace orvik
