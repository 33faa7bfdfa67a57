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

void register_shared_states(App& app) {
  app.states().put(std::make_shared<UpdateState>());
  app.states().put(init_bridge_state(app));
  app.states().put(std::make_shared<Subscriptions>());
  app.states().put(std::make_shared<SidecarState>());
  app.states().put(std::make_shared<TurnStreams>());
  app.states().put(std::make_shared<AsrSessionRegistry>());
  app.states().put(std::make_shared<MossSessionRegistry>());
}

void apply_diagnostic_hash(App& app) {
  const char* diag = std::getenv("ORVIK_DESKTOP_DIAG");
  if (diag == nullptr || std::strcmp(diag, "1") != 0) return;
  if (!app.desktop().has_window("main")) return;
  (void)app.desktop().eval_script("main", "window.location.hash = '#diag'");
}

}  // namespace orvik
