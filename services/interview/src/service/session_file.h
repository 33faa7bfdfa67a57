#pragma once
// One interview as a file of the state folder: "{session id}.json", with
// the time it was kept and everything its interviewer holds.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "interview/interviewer.h"

namespace orvik::interview {

using WallClock = std::chrono::system_clock;

// A file of the state folder holds an interview when its name is this.
bool is_session_file_name(std::string_view name);
std::string session_file_name(std::string_view session_id);

std::string session_file_text(std::string_view session_id, const Interviewer& interviewer, WallClock::time_point kept);

struct KeptSession {
  std::string id;
  WallClock::time_point kept;
  Interviewer interviewer;
};

// The interview of a file named `name`, or why it is none: not JSON, not
// of this service, of another version, another session's, or not a state
// an interviewer could hold.
Result<KeptSession> read_session_file(std::string_view name, std::string_view text);

// At most this many bytes: 200 lines of the longest turns and a plan fit in well under it.
inline constexpr std::size_t kSessionFileCap = 4 << 20;

}  // namespace orvik::interview
