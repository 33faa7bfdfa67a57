/*
 * Writes an interview as one JSON object and reads it back. Reading trusts nothing in the text:
 * format, version, id, time and interviewer state are checked in that order, and the first that
 * fails gives the reason returned. The session id appears both in the file's name and inside it,
 * and the two must agree.
 */
#include "service/session_file.h"

#include <algorithm>

#include "core/json_read.h"

namespace orvik::interview {

namespace {

constexpr std::string_view kFormat = "orvik-interview-session";
constexpr int kVersion = 1;
constexpr std::string_view kSuffix = ".json";
constexpr std::string_view kPrefix = "ivs_";

// True for an empty text as well, so the caller checks the length.
bool lower_hex(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The member `key` when it is a text; "" otherwise.
std::string text_of(const Json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : "";
}

}  // namespace

bool is_session_file_name(std::string_view name) {
  if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) return false;
  // The shortest name to get here is "ivs_.json", 9 characters, so the subtraction cannot wrap; it
  // leaves an empty text, which the length check refuses.
  std::string_view hex = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
  return hex.size() == 32 && lower_hex(hex);
}

std::string session_file_name(std::string_view session_id) { return std::string(session_id) + std::string(kSuffix); }

std::string session_file_text(std::string_view session_id, const Interviewer& interviewer, WallClock::time_point kept) {
  // The time is kept as whole seconds of the wall clock, since a steady clock's reading means
  // nothing after a restart.
  return Json{{"format", kFormat},
              {"version", kVersion},
              {"session_id", session_id},
              {"kept_at", std::chrono::duration_cast<std::chrono::seconds>(kept.time_since_epoch()).count()},
              {"interviewer", interviewer.state()}}
      .dump();
}

Result<KeptSession> read_session_file(std::string_view name, std::string_view text) {
  Result<Json> read = read_ordered_json(text, {.unique_top_level_keys = true});
  if (!read) return fail("not JSON: " + read.error());
  const Json& file = *read;
  if (!file.is_object() || text_of(file, "format") != kFormat) return fail("not an interview of this service");
  auto version = file.find("version");
  // The type is tested before get, which would throw on a text; 1.0 is no integer and is refused
  // too.
  if (version == file.end() || !version->is_number_integer() || version->get<long long>() != kVersion)
    return fail("an interview of another version of this service");
  const std::string id = text_of(file, "session_id");
  // A copied or renamed file is refused here, so one interview cannot be restored under two names.
  if (session_file_name(id) != name) return fail("the interview of another name");
  auto kept = file.find("kept_at");
  if (kept == file.end() || !kept->is_number_integer()) return fail("no time it was kept");
  auto interviewer = file.find("interviewer");
  std::optional<Interviewer> restored = interviewer == file.end() ? std::nullopt : Interviewer::restore(*interviewer);
  if (!restored) return fail("not an interview this service could have written");
  return KeptSession{id, WallClock::time_point(std::chrono::seconds(kept->get<long long>())), std::move(*restored)};
}

}  // namespace orvik::interview
