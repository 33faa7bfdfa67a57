#pragma once
// Accessors through which commands and shared routines reach a shared state.
// Callable from any thread after setup; the caller locks the fields it uses.
#include <memory>

namespace orvik {

class App;
struct BridgeState;
struct SidecarState;
struct UpdateState;
struct Subscriptions;

BridgeState& bridge_state(App& app);
SidecarState& sidecar_state(App& app);
UpdateState& update_state(App& app);
std::shared_ptr<Subscriptions> subscriptions(App& app);

}  // namespace orvik
