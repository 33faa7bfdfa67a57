#pragma once
// Speech synthesis with espeak-ng. The library keeps global state, so one
// Synthesizer per process does all of it, in order, on a thread of its own
// (loaded on first use); callers hear back on that thread.
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/thread_pool.hpp>

#include "audio/pcm.h"

namespace orvik::interview {

struct VoiceSettings {
  std::string espeak_name;  // a voice with an optional variant: "cmn+f3"
  int words_per_minute = 175;
  int pitch = 50;  // 0..100
};

// Set to true to drop the jobs of a reply nobody waits for any more.
using CancelFlag = std::shared_ptr<std::atomic<bool>>;

class Synthesizer {
 public:
  Synthesizer();
  ~Synthesizer();  // finishes the jobs already queued
  Synthesizer(const Synthesizer&) = delete;
  Synthesizer& operator=(const Synthesizer&) = delete;

  // The audio of `text`, or nothing when synthesis failed (unknown voice,
  // library not loadable) or `cancel` was set first. Texts longer than
  // kMaxChars are cut there.
  using Done = std::function<void(std::optional<Pcm>)>;
  void speak(std::string text, VoiceSettings voice, Done done, CancelFlag cancel = nullptr);

  static constexpr std::size_t kMaxChars = 2000;

 private:
  std::optional<Pcm> synthesize(const std::string& text, const VoiceSettings& voice);

  boost::asio::thread_pool thread_{1};
  int rate_ = 0;  // 0 until loaded, -1 when loading failed
};

}  // namespace orvik::interview
