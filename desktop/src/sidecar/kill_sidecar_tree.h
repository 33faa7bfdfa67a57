#pragma once
namespace orvik {

class App;

// Stops the local agent this console started, with its whole process group,
// reaps it and notes it in the agent log. Does nothing when no agent was
// started or it was already stopped; token and port stay recorded. Blocks
// until the group is gone (a short grace, then a kill). Never fails.
void kill_sidecar_tree(App& app);

}  // namespace orvik
