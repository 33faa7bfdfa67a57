/*
 * Fetches the shared update state from the app's state registry.
 */
#include "update/update_state.h"

#include "app/app.h"

namespace orvik {

UpdateState& update_state(App& app) { return app.states().get<UpdateState>(); }

}  // namespace orvik
