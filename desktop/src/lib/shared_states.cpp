/*
 * Creates the app's shared states, of which only the bridge state reads the context, and
 * separately sets the diagnostic hash in the main window. Without a window named main the hash
 * step does nothing, and the script's result is ignored.
 */
#include "lib/shared_states.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/app.h"
#include "commands/settings/bridge_state.h"
#include "interview_api/turn_streams.h"
#include "iv_asr_stream/asr_sessions.h"
#include "moss_live/moss_sessions.h"
#include "sidecar/sidecar_state.h"
#include "sse/subscriptions.h"
#include "update/update_state.h"

namespace orvik {

SharedStates make_shared_states(const AppContext& context) {
  auto update = std::make_shared<UpdateState>();
  // Separate statements put the update state before the bridge state; as arguments of one call
  // their order would be unspecified.
  auto bridge = init_bridge_state(context);
  return SharedStates(std::move(update), std::move(bridge), std::make_shared<Subscriptions>(),
                      std::make_shared<SidecarState>(), std::make_shared<TurnStreams>(),
                      std::make_shared<AsrSessionRegistry>(), std::make_shared<MossSessionRegistry>());
}

void apply_diagnostic_hash(App& app) {
  const char* diag = std::getenv("ORVIK_DESKTOP_DIAG");
  if (diag == nullptr || std::strcmp(diag, "1") != 0) return;
  if (!app.desktop().has_window("main")) return;
  (void)app.desktop().eval_script("main", "window.location.hash = '#diag'");
}

}  // namespace orvik
