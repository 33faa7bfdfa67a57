#pragma once
namespace orvik {

class App;

// Stops the local agent the desktop started, with its whole process tree,
// and notes it in "orvik-desktop-sidecar.log". Does nothing when no agent was
// started. Blocks until the tree is gone.
void kill_sidecar_tree(App& app);

}  // namespace orvik
