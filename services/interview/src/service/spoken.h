#pragma once
// A reply spoken sentence by sentence: each sentence's audio as soon as it
// is there, and at the end the whole reply's audio and subtitle lines.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "audio/pcm.h"
#include "speech/synthesizer.h"

namespace orvik::interview {

using Json = nlohmann::ordered_json;

struct SpokenSentence {
  std::string text;
  std::optional<Pcm> audio;  // nothing when it could not be synthesised
  int start_ms = 0;
  int end_ms = 0;
};

class SpokenReply {
 public:
  // Appends a sentence after the last one; without audio it lasts as long
  // as reading it aloud would.
  const SpokenSentence& add(std::string text, std::optional<Pcm> audio);

  const std::vector<SpokenSentence>& sentences() const { return sentences_; }
  int duration_ms() const { return sentences_.empty() ? 0 : sentences_.back().end_ms; }
  bool has_audio() const;
  // [[start_ms, end_ms, text], ...]
  Json subtitle() const;
  // The whole reply as one WAV file; nothing unless every sentence has audio.
  std::optional<std::string> wav() const;

 private:
  std::vector<SpokenSentence> sentences_;
};

// The audio cut into runs of at most `max_samples` each, in order; none for
// no audio.
std::vector<Pcm> audio_pieces(const Pcm& audio, std::size_t max_samples);

// How long reading `text` aloud takes, for sentences without audio.
int reading_ms(std::string_view text);

// Speaks the sentences in order on the synthesiser's thread: `each` after
// every sentence, `done` after the last (at once when there are none).
void speak(Synthesizer& synth, std::vector<std::string> sentences, const VoiceSettings& voice, CancelFlag cancel,
           std::function<void(const SpokenSentence&)> each, std::function<void(SpokenReply)> done);

}  // namespace orvik::interview
