#pragma once
// Speech recognition with pocketsphinx and its US-English model. One
// Recognizer is one decoder: it is not thread-safe and serves one clip or
// one live utterance at a time (RecognizerPool hands them out).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct ps_decoder_s;

namespace orvik::interview {

inline constexpr int kRecognitionRate = 16000;

struct SpeechModel {
  std::filesystem::path folder = "/usr/share/pocketsphinx/model/en-us";
};
// The language that model hears, as clients are told it (BCP 47).
inline constexpr std::string_view kRecognitionLanguage = "en-US";

class Recognizer {
 public:
  // Loads the model; throws std::runtime_error when it cannot.
  explicit Recognizer(const SpeechModel& model);
  ~Recognizer();
  Recognizer(const Recognizer&) = delete;
  Recognizer& operator=(const Recognizer&) = delete;

  // A whole clip of 16 kHz mono, decoded as one utterance normalised by
  // the clip's own cepstral mean: the same samples give the same text,
  // whatever the decoder heard before.
  std::string transcribe(std::span<const std::int16_t> samples);

  // A live utterance, fed as the audio arrives. Decoding starts once the
  // first second is there, normalised by that second's cepstral mean, so a
  // live utterance does not depend on what the decoder heard before.
  void begin();
  // The hypothesis so far, when feeding changed it.
  std::optional<std::string> feed(std::span<const std::int16_t> samples);
  // Ends the utterance; its final text.
  std::string finish();
  // Ends the utterance without decoding what is still held.
  void cancel();
  bool in_utterance() const { return live_; }

 private:
  // Digital silence (exact zeros) as the quietest noise instead.
  void condition(std::span<const std::int16_t> in, std::vector<std::int16_t>& out);
  // Sets the decoder's cepstral mean to that of `samples`.
  void normalise_by(std::span<const std::int16_t> samples);
  void prime_and_decode_pending();
  std::string hypothesis() const;

  ps_decoder_s* decoder_ = nullptr;
  bool live_ = false;    // an utterance is open
  bool primed_ = false;  // and the decoder has started on it
  std::vector<std::int16_t> pending_;
  std::vector<std::int16_t> scratch_;
  std::uint32_t dither_ = 1;  // restarts with every utterance
  std::string last_partial_;
};

}  // namespace orvik::interview
