/*
 * Turns queued texts into PCM with espeak-ng on a one-thread pool. speak() posts a job, the job
 * loads the library if needed, and collect() appends the audio blocks to the sample vector while
 * espeak_Synth runs. That single thread keeps rate_ and the library's global state from concurrent
 * use without a lock.
 */
#include "speech/synthesizer.h"

#include <espeak-ng/speak_lib.h>

#include <boost/asio/post.hpp>

#include <cstdio>
#include <stdexcept>

#include "core/utf8.h"

namespace orvik::interview {

namespace {

std::atomic<bool> g_instance{false};

int collect(short* wav, int count, espeak_EVENT* events) {
  if (wav && count > 0 && events) {
    auto* out = static_cast<std::vector<std::int16_t>*>(events->user_data);
    if (out) out->insert(out->end(), wav, wav + count);
  }
  // Zero tells espeak-ng to go on; 1 would abort the synthesis.
  return 0;
}

}  // namespace

Synthesizer::Synthesizer() {
  if (g_instance.exchange(true)) throw std::logic_error("one Synthesizer per process");
}

Synthesizer::~Synthesizer() {
  // Joined first, because queued jobs still use the library and rate_.
  thread_.join();
  if (rate_ > 0) espeak_Terminate();
  g_instance = false;
}

void Synthesizer::speak(std::string text, VoiceSettings voice, Done done, CancelFlag cancel) {
  boost::asio::post(thread_, [this, text = std::move(text), voice = std::move(voice), done = std::move(done),
                              cancel = std::move(cancel)] {
    // Checked once, as the job starts; setting the flag later does not stop the synthesis.
    if (cancel && cancel->load()) return done(std::nullopt);
    done(synthesize(text, voice));
  });
}

std::optional<Pcm> Synthesizer::synthesize(const std::string& text, const VoiceSettings& voice) {
  if (rate_ == 0) {
    rate_ = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
    if (rate_ <= 0) {
      std::fprintf(stderr, "orvik-interview-service: espeak-ng could not be loaded\n");
      // Stays at -1, so later jobs fail at once without another attempt to load.
      rate_ = -1;
    } else {
      espeak_SetSynthCallback(collect);
    }
  }
  if (rate_ < 0) return std::nullopt;
  if (espeak_SetVoiceByName(voice.espeak_name.c_str()) != EE_OK) return std::nullopt;
  espeak_SetParameter(espeakRATE, voice.words_per_minute, 0);
  espeak_SetParameter(espeakPITCH, voice.pitch, 0);
  const std::string said = first_chars(text, kMaxChars);
  Pcm pcm;
  pcm.rate = rate_;
  // The size counts the closing zero byte; the last argument reaches collect() as user_data.
  if (espeak_Synth(said.c_str(), said.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, &pcm.samples) !=
      EE_OK)
    return std::nullopt;
  espeak_Synchronize();
  return pcm;
}

}  // namespace orvik::interview
