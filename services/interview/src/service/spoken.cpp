/*
 * Turns a list of sentences into speech and keeps the timeline of the reply. speak() queues every
 * sentence at once; each answer is appended by SpokenReply::add, right after the one before, and
 * then passed to the caller. Times come from the audio's length or, without audio, from
 * reading_ms, so subtitle() works either way while wav() needs sound throughout.
 */
#include "service/spoken.h"

#include <algorithm>
#include <memory>

#include "audio/wav.h"
#include "core/utf8.h"

namespace orvik::interview {

// Two Latin letters and two CJK characters take 2 * 65 + 2 * 230 = 590 ms; two letters alone make
// 130 and are raised to 500, as is empty text.
int reading_ms(std::string_view text) {
  int ms = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t len = std::max<std::size_t>(utf8_char_length(text, i), 1);
    ms += len >= 3 ? 230 : 65;  // a CJK character against a Latin letter
    i += len;
  }
  return std::max(ms, 500);
}

std::vector<Pcm> audio_pieces(const Pcm& audio, std::size_t max_samples) {
  std::vector<Pcm> pieces;
  // A step of 0 would never end the loop. With 48000, 100000 samples give pieces of 48000, 48000
  // and 4000.
  const std::size_t step = std::max<std::size_t>(max_samples, 1);
  for (std::size_t at = 0; at < audio.samples.size(); at += step) {
    const std::size_t end = std::min(audio.samples.size(), at + step);
    pieces.push_back(Pcm{audio.rate,
                         {audio.samples.begin() + static_cast<std::ptrdiff_t>(at),
                          audio.samples.begin() + static_cast<std::ptrdiff_t>(end)}});
  }
  return pieces;
}

const SpokenSentence& SpokenReply::add(std::string text, std::optional<Pcm> audio) {
  SpokenSentence s;
  s.start_ms = duration_ms();
  // Rounded to the nearest millisecond: 1.2346 s lasts 1235. This must come before text and audio
  // are moved away below.
  s.end_ms = s.start_ms + (audio ? static_cast<int>(audio->seconds() * 1000.0 + 0.5) : reading_ms(text));
  s.text = std::move(text);
  s.audio = std::move(audio);
  sentences_.push_back(std::move(s));
  return sentences_.back();
}

bool SpokenReply::has_audio() const {
  return std::any_of(sentences_.begin(), sentences_.end(), [](const SpokenSentence& s) { return s.audio.has_value(); });
}

Json SpokenReply::subtitle() const {
  Json lines = Json::array();
  for (const auto& s : sentences_) lines.push_back(Json::array({s.start_ms, s.end_ms, s.text}));
  return lines;
}

std::optional<std::string> SpokenReply::wav() const {
  if (sentences_.empty()) return std::nullopt;
  Pcm whole;
  for (const auto& s : sentences_) {
    // Samples are joined without resampling, so the rates must agree; the first sentence sets the
    // rate.
    if (!s.audio || (!whole.samples.empty() && s.audio->rate != whole.rate)) return std::nullopt;
    whole.rate = s.audio->rate;
    whole.samples.insert(whole.samples.end(), s.audio->samples.begin(), s.audio->samples.end());
  }
  return write_wav(whole);
}

void speak(Synthesizer& synth, std::vector<std::string> sentences, const VoiceSettings& voice, CancelFlag cancel,
           std::function<void(const SpokenSentence&)> each, std::function<void(SpokenReply)> done) {
  // The last sentence's callback is what calls done, so an empty list has to be answered here.
  if (sentences.empty()) return done(SpokenReply{});
  // The synthesiser answers in order on one thread, so the last answer
  // closes the reply.
  struct Progress {
    SpokenReply reply;
    std::function<void(const SpokenSentence&)> each;
    std::function<void(SpokenReply)> done;
  };
  auto progress = std::make_shared<Progress>(Progress{{}, std::move(each), std::move(done)});
  const std::size_t count = sentences.size();
  for (std::size_t i = 0; i < count; ++i) {
    // A copy for the subtitle, since the original is moved into the synthesiser.
    std::string text = sentences[i];
    synth.speak(
        std::move(sentences[i]), voice,
        [progress, i, count, text = std::move(text)](std::optional<Pcm> audio) mutable {
          const SpokenSentence& s = progress->reply.add(std::move(text), std::move(audio));
          if (progress->each) progress->each(s);
          if (i + 1 == count) progress->done(std::move(progress->reply));
        },
        cancel);
  }
}

}  // namespace orvik::interview
