#pragma once
#include <string_view>

namespace orvik {

class App;

// A line of the shell diagnostic log "murvane-deskhost.log" (console_log.h):
// in the temporary folder when only this user may write there, else in the
// application's private run-time folder, so another user sharing the folder
// can neither redirect nor read it. Every failure is ignored.
void log_line(const App& app, std::string_view text);

}  // namespace orvik
