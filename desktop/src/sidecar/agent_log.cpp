/*
 * Passes each note to the console's log writer, working out the path anew every time.
 */
#include "sidecar/agent_log.h"

#include "app/console_log.h"
#include "core/temp_folder.h"

namespace orvik {

std::filesystem::path agent_log_path() { return temp_folder() / "orvik-desktop-sidecar.log"; }

void agent_log(std::string_view line) { log_to(agent_log_path(), line); }

}  // namespace orvik
