/*
 * Defines the two entries that the shared session code takes by reference, binding each to its
 * registry, text prefix, last event, audit line and frame converter.
 */
#include "commands/speech/speech_kinds.h"

#include "commands/speech/asr_stream.h"
#include "commands/speech/moss_session.h"
#include "contract/frames.h"

namespace orvik {

const speech::SessionKind kAsrStream{StreamKindId::SpeechRecognition, "asr", frames::asr::kDisconnected,
                                     "iv_asr_stream_start ws 已连接", asr_frame};
const speech::SessionKind kMossSession{StreamKindId::RealtimeSpeech, "moss", frames::moss::kDisconnected,
                                       "moss_live_start ws 已连接 moss-live-1.0", moss_frame};

}  // namespace orvik
