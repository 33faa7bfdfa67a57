#pragma once
// Recorded clips as the recogniser takes them: WAV read directly, every
// other container (WebM, Ogg, MP4/M4A, MP3, FLAC) through libavformat and
// libavcodec from memory, then mixed to mono and resampled.
#include <string_view>

#include "audio/pcm.h"

namespace orvik::interview {

// The clip as mono PCM16 at `rate`. AudioError for anything that does not
// decode, and once more than `max_seconds` of audio have come out.
Pcm decode_recording(std::string_view bytes, int rate, double max_seconds);

}  // namespace orvik::interview
