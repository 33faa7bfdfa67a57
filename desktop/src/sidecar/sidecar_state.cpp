#include "sidecar/sidecar_state.h"

#include "app/app.h"

namespace orvik {

SidecarState& sidecar_state(App& app) { return app.states().get<SidecarState>(); }

}  // namespace orvik
