#pragma once
// Sample-rate conversion of mono PCM16 (libswresample).
#include "audio/pcm.h"

namespace orvik::interview {

// The same audio at `rate`; a copy when it is already at that rate.
Pcm resample(const Pcm& in, int rate);

}  // namespace orvik::interview
