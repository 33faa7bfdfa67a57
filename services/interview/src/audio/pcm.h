#pragma once
// Mono signed 16-bit audio at one sample rate: what recognition takes and
// synthesis gives.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvik::interview {

struct Pcm {
  int rate = 16000;
  std::vector<std::int16_t> samples;

  double seconds() const { return rate > 0 ? static_cast<double>(samples.size()) / rate : 0.0; }
};

// Audio that cannot be read: the message says why, for the client.
class AudioError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Root mean square of the samples on the scale 0..1.
double rms(const std::vector<std::int16_t>& samples);

}  // namespace orvik::interview
