#pragma once
// The spoken sentence the build makes for tests (espeak-ng, then sox and
// ffmpeg: see the fixtures in services/interview/CMakeLists.txt), in each of
// its files: sentence-16k.wav, sentence-44k-stereo.wav, sentence.webm,
// sentence-stereo-then-mono.mp3 and .aac.
#include <string>
#include <string_view>

namespace orvik::test {

// Where the build put fixture `name`.
std::string speech_fixture_path(std::string_view name);
// Its bytes; throws std::runtime_error when the build made no such file.
std::string speech_fixture(std::string_view name);
// The 16 kHz mono sentence's samples (16-bit little-endian) as bytes, as
// the page sends a microphone's.
std::string sentence_pcm16();
// Whether recognised text holds the words pocketsphinx gets from this voice
// in every container and mode.
bool has_key_words(const std::string& text);

}  // namespace orvik::test
