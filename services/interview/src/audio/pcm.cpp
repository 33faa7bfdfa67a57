/*
 * Gives the loudness of a block of samples as one number, zero for an empty block.
 */
#include "audio/pcm.h"

#include <cmath>

namespace orvik::interview {

double rms(const std::vector<std::int16_t>& samples) {
  if (samples.empty()) return 0.0;
  double sum = 0.0;
  for (std::int16_t s : samples) sum += static_cast<double>(s) * s;
  return std::sqrt(sum / static_cast<double>(samples.size())) / 32768.0;
}

}  // namespace orvik::interview
