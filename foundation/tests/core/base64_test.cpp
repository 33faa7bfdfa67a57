// The encoder against the RFC 4648 vectors, and back through the decoder.
#include <gtest/gtest.h>

#include "core/base64.h"

namespace orvik {
namespace {

TEST(Base64, EncodesTheStandardVectors) {
  // The first seven cases run through the tail lengths: one byte over a group of three pads with
  // "==", two with "=", none with nothing. "\xfb\xff" splits into the values 62, 63 and 60, which
  // reaches both "+" and "/".
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"\xfb\xff", "+/8="},
      {std::string("\0\0\0", 3), "AAAA"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(base64_encode(bytes), text) << text;
}

TEST(Base64, EveryByteAndEveryTailComesBackUnchanged) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  // Cuts of 0 to 3 leave 256, 255, 254 and 253 bytes, so the tails past whole groups of three are
  // 1, 0, 2 and 1 bytes.
  for (std::size_t cut = 0; cut < 4; ++cut) {
    std::string bytes = all.substr(cut);
    std::string text = base64_encode(bytes);
    EXPECT_EQ(text.size() % 4, 0u);
    EXPECT_EQ(base64_decode(text), bytes) << cut;
  }
}

}  // namespace
}  // namespace orvik
