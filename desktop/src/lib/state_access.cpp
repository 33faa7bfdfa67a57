/*
 * Finds shared states by their type. Three accessors return plain references that give the caller
 * no ownership, while subscriptions come as a shared pointer the holder can keep.
 */
#include "lib/state_access.h"

#include "commands/bridge_state.h"
#include "commands/update_state.h"
#include "lib/app.h"
#include "sidecar/sidecar_state.h"
#include "sse/subscriptions.h"

namespace orvik {

BridgeState& bridge_state(App& app) { return app.states().get<BridgeState>(); }
SidecarState& sidecar_state(App& app) { return app.states().get<SidecarState>(); }
UpdateState& update_state(App& app) { return app.states().get<UpdateState>(); }
std::shared_ptr<Subscriptions> subscriptions(App& app) { return app.states().get_shared<Subscriptions>(); }

}  // namespace orvik
