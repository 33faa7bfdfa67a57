/*
 * Builds the ordered list of places for the agent's executable; whether one exists is left to the
 * code that walks the list.
 */
#include "sidecar/sidecar_candidates.h"

#include <system_error>

#include "build_settings.h"

namespace orvik {

namespace fs = std::filesystem;

std::vector<fs::path> sidecar_candidates(const std::optional<fs::path>& resource_folder, const fs::path& development) {
  return {
      resource_folder.value_or(fs::path()) / "sidecar" / kAgentExecutable,
      development / "binaries/murvane-sidecar" / kAgentExecutable,
      development / "../../dist/murvane-sidecar" / kAgentExecutable,
      development / "../../../app/orvik/dist/murvane-sidecar" / kAgentExecutable,
  };
}

std::vector<fs::path> default_sidecar_candidates() {
  std::error_code failed;
  fs::path executable = fs::read_symlink("/proc/self/exe", failed);
  std::optional<fs::path> resource_folder;
  // For /opt/x/console the first candidate is /opt/x/sidecar/yaskel_server; if the link can't be
  // read, the folder stays unset.
  if (!failed) resource_folder = executable.parent_path();
  return sidecar_candidates(resource_folder, ORVIK_DEVELOPMENT_FOLDER);
}

}  // namespace orvik
