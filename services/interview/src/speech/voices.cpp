/*
 * Holds a fixed table of voices, built in the constructor, with a changeable verification status
 * for each. Lookups scan it by id and return copies, so callers keep nothing that a later record()
 * could alter. The mutex covers the table; default_id_ is set once during construction and is read
 * without it.
 */
#include "speech/voices.h"

#include <algorithm>

namespace orvik::interview {

VoiceBook::VoiceBook() {
  // The first two carry the ids the page's personas suggest. espeak-ng reads
  // Mandarin slowly at its usual rate; these rates give about 4 to 5
  // characters a second.
  voices_ = {
      {{"zh_female_vv_uranus_bigtts",
        "薇薇 · 知性女声",
        "温柔知性，语速适中",
        "female",
        "interviewer",
        {"cmn+f3", 280, 62}},
       "verified",
       "随服务自带，已验证"},
      {{"zh_male_wennuanahu_uranus_bigtts",
        "阿虎 · 温暖男声",
        "沉稳温暖，字斟句酌",
        "male",
        "interviewer",
        {"cmn+m3", 260, 40}},
       "verified",
       "随服务自带，已验证"},
      {{"zh_female_brisk", "小满 · 活力女声", "轻快明亮，语速偏快", "female", "", {"cmn+f4", 320, 72}},
       "unverified",
       "尚未验证"},
      {{"en_female_clear", "Clara · 英文女声", "English (US), clear and calm", "female", "", {"en-us+f2", 165, 55}},
       "unverified",
       "尚未验证"},
  };
  // The first entry is the default, so reordering the table changes what an empty id resolves to.
  default_id_ = voices_.front().voice.id;
}

std::vector<VoiceState> VoiceBook::list() const {
  std::lock_guard lock(mutex_);
  return voices_;
}

std::optional<Voice> VoiceBook::find(std::string_view id) const {
  std::lock_guard lock(mutex_);
  auto it = std::find_if(voices_.begin(), voices_.end(), [&](const VoiceState& v) { return v.voice.id == id; });
  if (it == voices_.end()) return std::nullopt;
  // Status plays no part here: a rejected voice is still found.
  return it->voice;
}

std::optional<Voice> VoiceBook::resolve(std::string_view id) const { return find(id.empty() ? default_id_ : id); }

bool VoiceBook::record(std::string_view id, bool ok, std::string message) {
  std::lock_guard lock(mutex_);
  auto it = std::find_if(voices_.begin(), voices_.end(), [&](const VoiceState& v) { return v.voice.id == id; });
  if (it == voices_.end()) return false;
  // The latest result replaces the earlier one, so a rejected voice can become verified again.
  it->status = ok ? "verified" : "rejected";
  it->probe_message = std::move(message);
  return true;
}

}  // namespace orvik::interview
