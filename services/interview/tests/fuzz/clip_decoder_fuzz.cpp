// libFuzzer target: any bytes as an uploaded clip. A clip that does not
// decode is an AudioError; anything else (a crash, a sanitizer report, an
// escaping exception) is a finding.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "audio/decode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    orvik::interview::decode_recording(std::string_view(reinterpret_cast<const char*>(data), size), 16000, 20);
  } catch (const orvik::interview::AudioError&) {
  }
  return 0;
}
