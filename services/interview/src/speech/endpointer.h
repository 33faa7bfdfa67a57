#pragma once
// Finds utterances in a running stream of 16 kHz speech by loudness: a
// stretch clearly louder than the background starts one (with the moment
// before it), a pause ends it. For the duplex channel, where nobody presses
// a button.
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

namespace orvik::interview {

class Endpointer {
 public:
  struct Event {
    enum class Kind { start, audio, end } kind;
    std::vector<std::int16_t> samples;  // start: the lead-in and first loud frames; audio: what follows
  };

  static constexpr int kFrame = 320;          // 20 ms
  static constexpr int kStartFrames = 4;      // loud frames in a row that start an utterance
  static constexpr int kEndFrames = 35;       // quiet frames in a row that end it (0.7 s)
  static constexpr int kLeadFrames = 15;      // kept from before the start (0.3 s)
  static constexpr int kMaxFrames = 15 * 50;  // an utterance is cut after 15 s

  std::vector<Event> push(std::span<const std::int16_t> samples);
  bool in_utterance() const { return speaking_; }

 private:
  void frame(const std::vector<std::int16_t>& f, std::vector<Event>& out);
  void emit_audio(const std::vector<std::int16_t>& f, std::vector<Event>& out);

  std::vector<std::int16_t> partial_;
  std::deque<std::vector<std::int16_t>> lead_;
  double noise_ = 0.005;
  bool speaking_ = false;
  int loud_run_ = 0;
  int quiet_run_ = 0;
  int frames_ = 0;
};

}  // namespace orvik::interview
