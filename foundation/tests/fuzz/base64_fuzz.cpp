// libFuzzer target: strict base64 of core, the one the console and the
// interview service share. The input as bytes: its encoding has the length
// of one, and decodes to the bytes. The input as text: decoded only when it
// is the one text that encodes its bytes, and the two decoding calls agree.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "core/base64.h"

namespace {

[[noreturn]] void fault(const char* what) {
  std::fprintf(stderr, "base64 fuzz: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);

  std::string encoded = orvik::base64_encode(input);
  if (encoded.size() != (size + 2) / 3 * 4) fault("an encoding of another length");
  auto decoded = orvik::base64_decode(encoded);
  if (!decoded) fault("an encoding refused");
  if (*decoded != input) fault("an encoding decodes to other bytes");

  auto text = orvik::base64_decode(input);
  auto explained = orvik::base64_decode_explained(input);
  if (auto* bytes = std::get_if<std::string>(&explained)) {
    if (!text || *text != *bytes) fault("the decoding calls disagree");
    if (orvik::base64_encode(*text) != input) fault("a text decoded that is not the encoding of its bytes");
  } else {
    if (text) fault("the decoding calls disagree");
    if (std::get<orvik::Base64Refusal>(explained).reason.empty()) fault("a refusal without a reason");
  }
  return 0;
}
