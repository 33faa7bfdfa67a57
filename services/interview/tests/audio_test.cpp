/*
 * Checks WAV writing and reading, resampling, and decoding of speech clips. Generated tones serve
 * the WAV and resampling tests, where the sample counts are known; the decoding tests use fixtures
 * and compare durations within a tolerance. Loudness is checked next to duration, since silence of
 * the right length would pass otherwise. Refusals are expected as AudioError, for malformed input
 * as well as for clips over the limit in seconds.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "audio/decode.h"
#include "audio/resample.h"
#include "audio/wav.h"
#include "support/speech_fixtures.h"

namespace orvik::interview {
namespace {

Pcm tone(int rate, double seconds, double hz = 440.0) {
  Pcm p;
  p.rate = rate;
  // Rounds down: 0.25 s at 22050 Hz is 5512.5, so 5512 samples.
  const auto n = static_cast<std::size_t>(rate * seconds);
  for (std::size_t i = 0; i < n; ++i)
    p.samples.push_back(static_cast<std::int16_t>(12000 * std::sin(2 * M_PI * hz * static_cast<double>(i) / rate)));
  return p;
}

TEST(Wav, WrittenFilesReadBack) {
  Pcm pcm = tone(22050, 0.25);
  std::string file = write_wav(pcm);
  // A plain PCM header takes 44 bytes and each sample 2, so 5512 samples make 11068 bytes.
  ASSERT_EQ(file.size(), 44 + pcm.samples.size() * 2);
  Pcm back = read_wav(file, 10);
  EXPECT_EQ(back.rate, 22050);
  EXPECT_EQ(back.samples, pcm.samples);
}

TEST(Wav, MalformedFilesAreRefused) {
  std::string good = write_wav(tone(16000, 0.1));
  std::string no_format = good;
  // Offset 12 holds the id of the format chunk, so the reader finds no format.
  no_format.replace(12, 4, "junk");
  std::string adpcm = good;
  // Offset 20 is the low byte of the format tag, which is 1 for PCM.
  adpcm[20] = 2;
  // The explicit length keeps the zero bytes in the bare RIFF header; 30 bytes end inside the
  // format chunk.
  const std::string cases[] = {std::string("RIFF\0\0\0\0WAVE", 12), no_format, adpcm, good.substr(0, 30)};
  for (const auto& bytes : cases) EXPECT_THROW(read_wav(bytes, 10), AudioError);
  EXPECT_THROW(read_wav(good, 0.05), AudioError) << "longer than allowed";
}

TEST(Wav, SizeLeftUnwrittenByARecorderReadsWhatIsThere) {
  std::string file = write_wav(tone(16000, 0.1));
  // Bytes 40 to 43 are the data size, here 0xFFFFFFFF; the reader must settle for the 1600 samples
  // present.
  for (int i = 40; i < 44; ++i) file[static_cast<std::size_t>(i)] = '\xFF';
  EXPECT_EQ(read_wav(file, 10).samples.size(), 1600u);
}

TEST(Resample, KeepsDurationAndLoudness) {
  Pcm in = tone(22050, 1.0);
  Pcm out = resample(in, 24000);
  EXPECT_EQ(out.rate, 24000);
  // 100 samples at 24 kHz allow about 4 ms of difference.
  EXPECT_NEAR(static_cast<double>(out.samples.size()), 24000.0, 100.0);
  EXPECT_NEAR(rms(out.samples), rms(in.samples), 0.01);
}

// The same espeak-ng sentence in three containers decodes to the same
// amount of 16 kHz audio.
TEST(Decode, RecordedContainersAllBecome16kMono) {
  const Pcm reference = read_wav(test::speech_fixture("sentence-16k.wav"), 60);
  // More than one second, so the 0.1 s tolerance below means something.
  ASSERT_GT(reference.samples.size(), 16000u);
  for (const std::string name : {"sentence-16k.wav", "sentence-44k-stereo.wav", "sentence.webm"}) {
    Pcm pcm = decode_recording(test::speech_fixture(name), 16000, 60);
    EXPECT_EQ(pcm.rate, 16000) << name;
    EXPECT_NEAR(pcm.seconds(), reference.seconds(), 0.1) << name;
    EXPECT_GT(rms(pcm.samples), 0.02) << name;
  }
}

// Clips glued from a stereo and a mono recording of the sentence (the AAC
// one at two rates as well): both halves come out whole.
TEST(Decode, ClipsWhoseFramesChangeFormatDecodeWhole) {
  const double sentence = read_wav(test::speech_fixture("sentence-16k.wav"), 60).seconds();
  for (const std::string name : {"sentence-stereo-then-mono.mp3", "sentence-stereo-then-mono.aac"}) {
    Pcm pcm = decode_recording(test::speech_fixture(name), 16000, 60);
    // Decoding that stopped at the format change would give about one sentence, far outside the
    // tolerance.
    EXPECT_NEAR(pcm.seconds(), 2 * sentence, 0.25) << name;
    const auto half = pcm.samples.begin() + static_cast<std::ptrdiff_t>(pcm.samples.size() / 2);
    // Each half is measured by itself, so a loud first half cannot hide a silent second.
    EXPECT_GT(rms({pcm.samples.begin(), half}), 0.02) << name;
    EXPECT_GT(rms({half, pcm.samples.end()}), 0.02) << name;
  }
}

TEST(Decode, GarbageAndOverlongClipsAreRefused) {
  std::string webm = test::speech_fixture("sentence.webm");
  const std::string cases[] = {"", "not audio at all, just some text", webm.substr(0, 40),
                               "#EXTM3U\n#EXTINF:1,\nfile:///etc/passwd\n"};
  for (const auto& bytes : cases) EXPECT_THROW(decode_recording(bytes, 16000, 60), AudioError) << bytes.size();
  // This clip decodes under the 60 s limit above, so its length alone causes the refusal.
  EXPECT_THROW(decode_recording(webm, 16000, 0.5), AudioError);
}

}  // namespace
}  // namespace orvik::interview
