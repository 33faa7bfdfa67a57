// iv_asr_stream_audio and iv_asr_stream_close: what the recognition stream
// shares with the realtime session.
#include "contract/asr_stream_handlers.h"

#include "iv_asr_stream/asr_sessions.h"
#include "iv_asr_stream/asr_stream.h"
#include "speech_ws/session_commands.h"

namespace orvik {

Reply handlers::iv_asr_stream_audio(App& app, const contract::IvAsrStreamAudioArgs& args) {
  return speech::queue_audio_frame(kAsrStream, *asr_sessions(app), args.handle, args.pcm_base64);
}

Reply handlers::iv_asr_stream_close(App& app, const contract::IvAsrStreamCloseArgs& args) {
  return speech::remove_session(*asr_sessions(app), args.handle);
}

}  // namespace orvik
