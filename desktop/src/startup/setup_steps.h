#pragma once
// The console's own steps of setup: its shared states, the diagnostic hash.
#include "app/app_context.h"
#include "app/shared_states.h"

namespace orvik {

class App;

// Steps 2 to 5 of setup: UpdateState, BridgeState, the stream registries and
// SidecarState, in this order; made before the App, which holds them from its
// start. Shared by the shell and the headless runner.
SharedStates make_shared_states(const AppContext& context);

// Step 6 of setup: the diagnostic hash when ORVIK_DESKTOP_DIAG is exactly "1".
void apply_diagnostic_hash(App& app);

}  // namespace orvik
