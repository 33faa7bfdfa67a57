#pragma once
// The agent's own folder in the temporary folder, readable by its user
// only: "yaskel-server-{pid}-XXXXXX". Removed when the agent ends; folders
// of agents that were killed (the console ends the whole process group) are
// removed by the next agent that starts.
#include <filesystem>

#include "core/result.h"
#include "core/temp_folder.h"

namespace orvik::agent {

// Fails with "cannot make a private folder in {parent}: {why}".
Result<ScratchFolder> make_private_folder();

// Removes "yaskel-server-{pid}-*" folders of this user in `parent` whose
// process no longer exists.
void sweep_stale_folders(const std::filesystem::path& parent);

}  // namespace orvik::agent
