#include "sidecar/kill_sidecar_tree.h"

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <mutex>

#include "app/app.h"
#include "core/temp_folder.h"
#include "sidecar/sidecar_state.h"

namespace orvik {

void kill_sidecar_tree(App& app) {
  SidecarState& state = sidecar_state(app);
  std::optional<pid_t> process;
  {
    std::lock_guard lock(state.process_mutex);
    process.swap(state.process);
  }
  if (!process) return;
  // The agent leads its own process group, so the group is its whole tree.
  ::kill(-*process, SIGKILL);
  ::kill(*process, SIGKILL);
  int status = 0;
  while (::waitpid(*process, &status, 0) < 0 && errno == EINTR) {
  }
  append_text_line(temp_folder() / "orvik-desktop-sidecar.log", "[sidecar] 已退出并清理进程树");
}

}  // namespace orvik
