#pragma once
// The console's notes on the local agent: "orvik-desktop-sidecar.log" in the
// temporary folder, one line per note through the console's log
// (app/console_log.h), no time stamp. The agent's own output is not captured.
// A failure to write is ignored.
#include <filesystem>
#include <string_view>

namespace orvik {

std::filesystem::path agent_log_path();
void agent_log(std::string_view line);

}  // namespace orvik
