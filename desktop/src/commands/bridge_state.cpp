/*
 * Creates a new, empty state on each call, ignoring the app.
 */
#include "commands/bridge_state.h"

namespace orvik {

std::shared_ptr<BridgeState> init_bridge_state(App&) { return std::make_shared<BridgeState>(); }

}  // namespace orvik
