/*
 * Creates the state objects the application shares and, when the environment asks for it, switches
 * the main page to its #diag hash.
 */
#include "startup/setup_steps.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/app.h"
#include "settings/bridge_state.h"
#include "sidecar/sidecar_state.h"
#include "streams/streams.h"
#include "update/update_state.h"

namespace orvik {

SharedStates make_shared_states(const AppContext& context) {
  auto update = std::make_shared<UpdateState>();
  auto bridge = init_bridge_state(context);
  return SharedStates(std::move(update), std::move(bridge), std::make_shared<Streams>(),
                      std::make_shared<SidecarState>());
}

void apply_diagnostic_hash(App& app) {
  const char* diag = std::getenv("ORVIK_DESKTOP_DIAG");
  // Only the exact value "1" counts; "true" does nothing. The null test must come first, as strcmp
  // may not be given a null pointer.
  if (diag == nullptr || std::strcmp(diag, "1") != 0) return;
  if (!app.desktop().has_window("main")) return;
  (void)app.desktop().eval_script("main", "window.location.hash = '#diag'");
}

}  // namespace orvik
