#pragma once
// RIFF WAVE files: integer PCM of 8 to 32 bits and 32-bit float, any number
// of channels (mixed down to one), WAVE_FORMAT_EXTENSIBLE included.
#include <string>
#include <string_view>

#include "audio/pcm.h"

namespace orvik::interview {

// True when the bytes begin like a WAVE file.
bool looks_like_wav(std::string_view bytes);

// The file's audio, mixed to mono at its own rate. Stops after
// `max_seconds` of audio with AudioError, like any malformed file.
Pcm read_wav(std::string_view bytes, double max_seconds);

// A 44-byte-header PCM16 mono file.
std::string write_wav(const Pcm& pcm);

}  // namespace orvik::interview
