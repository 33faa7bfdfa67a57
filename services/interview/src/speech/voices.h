#pragma once
// The voices the interviewer can speak in, each an espeak-ng voice with a
// variant, rate and pitch; and what is known of each (verified or not).
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "speech/synthesizer.h"

namespace orvik::interview {

struct Voice {
  std::string id;
  std::string label;
  std::string style;
  std::string gender;   // "female" or "male"
  std::string bot_key;  // empty when bound to no bot profile
  VoiceSettings settings;
};

struct VoiceState {
  Voice voice;
  std::string status;  // "verified", "unverified" or "rejected"
  std::string probe_message;
};

class VoiceBook {
 public:
  VoiceBook();

  std::vector<VoiceState> list() const;
  std::optional<Voice> find(std::string_view id) const;
  // The voice of `id`, the default voice when `id` is empty; nothing for
  // an unknown id.
  std::optional<Voice> resolve(std::string_view id) const;
  const std::string& default_id() const { return default_id_; }
  // Records a verification; false for an unknown id.
  bool record(std::string_view id, bool ok, std::string message);

 private:
  mutable std::mutex mutex_;
  std::vector<VoiceState> voices_;
  std::string default_id_;
};

}  // namespace orvik::interview
