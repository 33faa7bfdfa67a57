#pragma once
namespace orvik {

class App;

// Steps 2 to 5 of setup: UpdateState, BridgeState, Subscriptions and
// SidecarState, in this order, then the turn-stream registry. Shared by the
// shell and the headless runner.
void register_shared_states(App& app);

// Step 6 of setup: the diagnostic hash when ORVIK_DESKTOP_DIAG is exactly "1".
void apply_diagnostic_hash(App& app);

}  // namespace orvik
