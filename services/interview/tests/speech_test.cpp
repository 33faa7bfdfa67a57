/*
 * Runs the speech parts in process, without the service around them: recorded sentences go through
 * decoding into one shared recogniser, as whole clips and as live chunks, and written text goes
 * through the synthesiser. A live utterance follows begin, feed, finish, and the shared recogniser
 * has to be out of one before the next test uses it. Synthesis and pool results arrive through
 * callbacks, which the tests turn into promises and wait on.
 */
#include <gtest/gtest.h>

#include <boost/asio/thread_pool.hpp>

#include <future>

#include "audio/decode.h"
#include "audio/wav.h"
#include "speech/recognizer.h"
#include "speech/recognizer_pool.h"
#include "speech/synthesizer.h"
#include "speech/voices.h"
#include "support/speech_fixtures.h"

namespace orvik::interview {
namespace {

using namespace std::chrono_literals;

bool holds(const std::string& text, const std::string& word) { return text.find(word) != std::string::npos; }

// One decoder for the whole file: loading the model is the slow part.
Recognizer& recognizer() {
  static Recognizer r{SpeechModel{}};
  return r;
}

TEST(Recognizer, ClipsOfAnyContainerGiveTheSpokenWordsTheSameWayEveryTime) {
  for (const std::string name : {"sentence-16k.wav", "sentence.webm"}) {
    Pcm pcm = decode_recording(test::speech_fixture(name), kRecognitionRate, 60);
    std::string text = recognizer().transcribe(pcm.samples);
    EXPECT_TRUE(holds(text, "web")) << name << ": " << text;
    EXPECT_TRUE(holds(text, "coffee shop")) << name << ": " << text;
    // The second pass over the same samples would differ if the first left decoder state behind.
    EXPECT_EQ(recognizer().transcribe(pcm.samples), text) << name;
  }
}

TEST(Recognizer, LiveUtterancesGivePartialsThenTheFinalText) {
  Pcm pcm = read_wav(test::speech_fixture("sentence-16k.wav"), 60);
  std::string last_partial;
  int partials = 0;
  // One text per round. The partials are counted over both rounds together, and the last one seen
  // carries over into the second.
  std::string finals[2];
  for (std::string& final_text : finals) {
    recognizer().begin();
    for (std::size_t at = 0; at < pcm.samples.size(); at += 3200) {
      // The last chunk is cut to what is left: 8000 samples would go in as 3200, 3200 and 1600.
      std::span<const std::int16_t> chunk(pcm.samples.data() + at,
                                          std::min<std::size_t>(3200, pcm.samples.size() - at));
      if (auto partial = recognizer().feed(chunk)) {
        EXPECT_NE(*partial, last_partial) << "only changes are reported";
        last_partial = *partial;
        ++partials;
      }
    }
    final_text = recognizer().finish();
    EXPECT_FALSE(recognizer().in_utterance());
  }
  EXPECT_GE(partials, 2);
  EXPECT_TRUE(holds(finals[0], "coffee shop")) << finals[0];
  EXPECT_EQ(finals[1], finals[0]) << "an utterance does not depend on the one before";
  recognizer().begin();
  EXPECT_EQ(recognizer().finish(), "") << "an utterance without audio";
}

TEST(Synthesizer, SpeaksTheVoicesItListsAndRefusesUnknownOnes) {
  Synthesizer synth;
  VoiceBook voices;
  // Two slots beyond the voices: with n voices, slot n takes the unknown voice and slot n + 1 the
  // cancelled request.
  std::vector<std::promise<std::optional<Pcm>>> results(voices.list().size() + 2);
  std::size_t i = 0;
  for (const auto& v : voices.list())
    synth.speak("你好，我们开始吧。", v.voice.settings,
                [&, i](std::optional<Pcm> p) { results[i].set_value(std::move(p)); }),
        ++i;
  synth.speak("hello", VoiceSettings{"no-such-voice"},
              [&, i](std::optional<Pcm> p) { results[i].set_value(std::move(p)); });
  // Already set when the request is made, so the outcome does not depend on how fast synthesis
  // runs.
  auto cancel = std::make_shared<std::atomic<bool>>(true);
  synth.speak(
      "hello", voices.list()[0].voice.settings,
      [&, i](std::optional<Pcm> p) { results[i + 1].set_value(std::move(p)); }, cancel);
  for (std::size_t k = 0; k < i; ++k) {
    std::optional<Pcm> pcm = results[k].get_future().get();
    ASSERT_TRUE(pcm) << voices.list()[k].voice.id;
    EXPECT_EQ(pcm->rate, 22050);
    EXPECT_GT(pcm->seconds(), 0.5);
    EXPECT_GT(rms(pcm->samples), 0.02);
  }
  EXPECT_FALSE(results[i].get_future().get());
  EXPECT_FALSE(results[i + 1].get_future().get());
}

TEST(RecognizerPool, HandsRecognisersOutInOrderAndGivesUpAfterItsWait) {
  boost::asio::thread_pool work(2);
  auto pool = RecognizerPool::create(SpeechModel{}, 1, work.get_executor());
  std::promise<RecognizerPool::Lease> first;
  pool->acquire(1s, [&](std::optional<RecognizerPool::Lease> lease) {
    ASSERT_TRUE(lease);
    first.set_value(std::move(*lease));
  });
  // On the heap so that the reset below picks the moment the only recogniser goes back.
  auto held = std::make_unique<RecognizerPool::Lease>(first.get_future().get());

  std::promise<bool> too_late;
  pool->acquire(50ms, [&](std::optional<RecognizerPool::Lease> lease) { too_late.set_value(lease.has_value()); });
  EXPECT_FALSE(too_late.get_future().get());

  std::promise<bool> next;
  // Queued while the recogniser is still held, so only its return can serve this request.
  pool->acquire(10s, [&](std::optional<RecognizerPool::Lease> lease) { next.set_value(lease.has_value()); });
  (*held)->begin();
  held.reset();  // a live utterance left open is ended on the way back
  EXPECT_TRUE(next.get_future().get());
  work.join();
}

}  // namespace
}  // namespace orvik::interview
