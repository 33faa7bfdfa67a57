/*
 * Cuts a continuous stream of samples into utterances by loudness. push() gathers whole frames and
 * frame() judges each: in silence it learns the background level and keeps a short lead, in speech
 * it passes audio on until quiet or length ends it. State carries over between calls, so the
 * caller's chunk sizes do not move the cuts.
 */
#include "speech/endpointer.h"

#include <algorithm>
#include <cmath>

#include "audio/pcm.h"

namespace orvik::interview {

std::vector<Endpointer::Event> Endpointer::push(std::span<const std::int16_t> samples) {
  std::vector<Event> out;
  for (std::int16_t s : samples) {
    partial_.push_back(s);
    if (partial_.size() == static_cast<std::size_t>(kFrame)) {
      frame(partial_, out);
      partial_.clear();
    }
  }
  return out;
}

void Endpointer::emit_audio(const std::vector<std::int16_t>& f, std::vector<Event>& out) {
  if (!out.empty() && out.back().kind != Event::Kind::end) {
    out.back().samples.insert(out.back().samples.end(), f.begin(), f.end());
  } else {
    out.push_back(Event{Event::Kind::audio, f});
  }
}

void Endpointer::frame(const std::vector<std::int16_t>& f, std::vector<Event>& out) {
  const double level = rms(f);
  // Loud means well above the background, and above a floor for near silence.
  const bool loud = level >= std::max(0.02, noise_ * 4.0);
  if (!speaking_) {
    // Learned from quiet frames only, so speech does not raise its own threshold; the cap of 0.05
    // keeps that at 0.2 or below.
    if (!loud) noise_ = std::clamp(noise_ * 0.9 + level * 0.1, 0.001, 0.05);
    loud_run_ = loud ? loud_run_ + 1 : 0;
    lead_.push_back(f);
    // Room for the loud frames that prove a start plus kLeadFrames before them, so a soft first
    // sound is kept.
    if (lead_.size() > std::size_t{kLeadFrames + kStartFrames}) lead_.pop_front();
    if (loud_run_ < kStartFrames) return;
    Event start{Event::Kind::start, {}};
    for (const auto& kept : lead_) start.samples.insert(start.samples.end(), kept.begin(), kept.end());
    lead_.clear();
    out.push_back(std::move(start));
    speaking_ = true;
    quiet_run_ = 0;
    frames_ = kStartFrames;
    return;
  }
  emit_audio(f, out);
  ++frames_;
  quiet_run_ = loud ? 0 : quiet_run_ + 1;
  if (quiet_run_ >= kEndFrames || frames_ >= kMaxFrames) {
    out.push_back(Event{Event::Kind::end, {}});
    speaking_ = false;
    loud_run_ = 0;
  }
}

}  // namespace orvik::interview
