#pragma once
// interview_asr: one finished recording sent to the interview service's
// clip recognition as a multipart upload; the service's reply is the result.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "commands/command.h"

namespace orvik {

// The media types a recording may have, after trimming and lower-casing.
inline constexpr std::array<std::string_view, 8> ASR_CONTENT_TYPES{
    "audio/webm", "audio/wave", "audio/ogg", "audio/m4a", "audio/mp4", "audio/wav", "audio/x-m4a", "audio/x-wav",
};

inline constexpr std::size_t kMaxRecordingBytes = 12582912;  // 12 MiB
inline constexpr std::string_view kAsrBoundary = "orvikIVAsr";

// The upload body: the recording as the part "file" (always named
// "speech.webm") with its type, then the part "model" = "sensevoice". Lines
// end with a bare LF, as the service reads them.
std::string asr_multipart_body(std::string_view content_type, std::string_view recording);

}  // namespace orvik
