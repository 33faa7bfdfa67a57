/*
 * Finds and reads the sound files that the build leaves under IV_FIXTURES, and checks recognised
 * text for the expected words.
 */
#include "support/speech_fixtures.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace orvik::test {

std::string speech_fixture_path(std::string_view name) { return std::string(IV_FIXTURES) + "/" + std::string(name); }

std::string speech_fixture(std::string_view name) {
  const std::string path = speech_fixture_path(name);
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("no speech fixture " + path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// sox writes the plain 44-byte header.
std::string sentence_pcm16() { return speech_fixture("sentence-16k.wav").substr(44); }

// Both must occur, in lower case; "coffee shop" has to stand together with a single space.
bool has_key_words(const std::string& text) {
  return text.find("web") != std::string::npos && text.find("coffee shop") != std::string::npos;
}

}  // namespace orvik::test
