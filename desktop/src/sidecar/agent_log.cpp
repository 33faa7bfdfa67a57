#include "sidecar/agent_log.h"

#include "core/temp_folder.h"

namespace orvik {

std::filesystem::path agent_log_path() { return temp_folder() / "orvik-desktop-sidecar.log"; }

// The temporary folder is shared: never through a link, never another's file.
void agent_log(std::string_view line) { append_own_line(agent_log_path(), line); }

}  // namespace orvik
