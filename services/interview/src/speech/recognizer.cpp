#include "speech/recognizer.h"

#include <pocketsphinx.h>
#include <sphinxbase/cmn.h>
#include <sphinxbase/err.h>
#include <sphinxbase/fe.h>
#include <sphinxbase/feat.h>

#include <mutex>
#include <stdexcept>

namespace orvik::interview {

namespace {

// The live decoder's cepstral mean comes from this much audio.
constexpr std::size_t kPrimeSamples = kRecognitionRate;

void quiet_library_log() {
  static std::once_flag once;
  std::call_once(once, [] { err_set_logfp(nullptr); });
}

}  // namespace

Recognizer::Recognizer(const SpeechModel& model) {
  quiet_library_log();
  const std::string hmm = (model.folder / "en-us").string();
  const std::string lm = (model.folder / "en-us.lm.bin").string();
  const std::string dict = (model.folder / "cmudict-en-us.dict").string();
  // A smaller active-HMM cap than the default decodes about twice as fast
  // with the same words on our fixtures.
  const char* argv[] = {"-hmm", hmm.c_str(), "-lm", lm.c_str(), "-dict", dict.c_str(), "-maxhmmpf", "3000"};
  cmd_ln_t* config =
      cmd_ln_parse_r(nullptr, ps_args(), static_cast<int>(std::size(argv)), const_cast<char**>(argv), TRUE);
  if (!config) throw std::runtime_error("pocketsphinx: bad configuration");
  decoder_ = ps_init(config);
  cmd_ln_free_r(config);  // the decoder keeps its own reference
  if (!decoder_) throw std::runtime_error("pocketsphinx: cannot load the model in " + model.folder.string());
}

Recognizer::~Recognizer() {
  cancel();
  ps_free(decoder_);
}

std::string Recognizer::hypothesis() const {
  std::int32_t score = 0;
  const char* text = ps_get_hyp(decoder_, &score);
  return text ? std::string(text) : std::string();
}

std::string Recognizer::transcribe(std::span<const std::int16_t> samples) {
  // A clip is a live utterance normalised by all of itself. (pocketsphinx's
  // whole-utterance mode keeps state from one utterance into the next.)
  begin();
  condition(samples, pending_);
  prime_and_decode_pending();
  return finish();
}

void Recognizer::begin() {
  cancel();
  live_ = true;
  primed_ = false;
  pending_.clear();
  last_partial_.clear();
  dither_ = 1;
}

void Recognizer::condition(std::span<const std::int16_t> in, std::vector<std::int16_t>& out) {
  // All-zero frames have no log energy and throw the decoder off; the
  // decoder's own dither would make one utterance depend on those before.
  for (std::int16_t s : in) {
    if (s == 0) {
      dither_ = dither_ * 1664525u + 1013904223u;
      s = static_cast<std::int16_t>(static_cast<int>((dither_ >> 16) % 3) - 1);
    }
    out.push_back(s);
  }
}

void Recognizer::normalise_by(std::span<const std::int16_t> samples) {
  // The mean of these samples' cepstra, from a front end of the decoder's
  // own configuration. A fresh one each time: a front end keeps noise
  // estimates from what it heard, and so would carry one clip into the next.
  feat_t* feat = ps_get_feat(decoder_);
  if (samples.empty() || !feat || !feat->cmn_struct) return;
  fe_t* frontend = fe_init_auto_r(ps_get_config(decoder_));
  if (!frontend) return;
  mfcc_t** cepstra = nullptr;
  std::int32_t frames = 0;
  if (fe_process_utt(frontend, samples.data(), samples.size(), &cepstra, &frames) == 0 && frames > 0) {
    cmn_t* cmn = feat->cmn_struct;
    std::vector<mfcc_t> mean(static_cast<std::size_t>(cmn->veclen), 0);
    for (std::int32_t f = 0; f < frames; ++f)
      for (std::int32_t i = 0; i < cmn->veclen; ++i) mean[static_cast<std::size_t>(i)] += cepstra[f][i];
    for (auto& m : mean) m /= static_cast<mfcc_t>(frames);
    cmn_live_set(cmn, mean.data());
  }
  if (cepstra) fe_free_2d(cepstra);
  fe_free(frontend);
}

void Recognizer::prime_and_decode_pending() {
  primed_ = true;
  normalise_by(pending_);
  ps_start_stream(decoder_);
  ps_start_utt(decoder_);
  if (!pending_.empty()) ps_process_raw(decoder_, pending_.data(), pending_.size(), FALSE, FALSE);
  pending_.clear();
  pending_.shrink_to_fit();
}

std::optional<std::string> Recognizer::feed(std::span<const std::int16_t> samples) {
  if (!live_ || samples.empty()) return std::nullopt;
  if (!primed_) {
    condition(samples, pending_);
    if (pending_.size() < kPrimeSamples) return std::nullopt;
    prime_and_decode_pending();
  } else {
    scratch_.clear();
    condition(samples, scratch_);
    ps_process_raw(decoder_, scratch_.data(), scratch_.size(), FALSE, FALSE);
  }
  std::string now = hypothesis();
  if (now.empty() || now == last_partial_) return std::nullopt;
  last_partial_ = now;
  return now;
}

void Recognizer::cancel() {
  if (live_ && primed_) ps_end_utt(decoder_);
  live_ = false;
  pending_.clear();
}

std::string Recognizer::finish() {
  if (!live_) return {};
  if (!primed_) prime_and_decode_pending();
  ps_end_utt(decoder_);
  live_ = false;
  return hypothesis();
}

}  // namespace orvik::interview
