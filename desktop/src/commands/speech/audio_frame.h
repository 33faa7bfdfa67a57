#pragma once
// One audio frame from the page, checked before any session is looked up.
#include <cstddef>
#include <string>
#include <string_view>

#include "core/result.h"

namespace orvik::speech {

inline constexpr std::size_t kMaxAudioFrame = 524288;

// The bytes of `pcm_base64`: trimmed of white space at both ends, then strict
// padded base64 of 1 to kMaxAudioFrame bytes; else the ARGS_INVALID text.
Result<std::string> decode_audio_frame(std::string_view pcm_base64);

}  // namespace orvik::speech
