#include "support/blank_states.h"

#include <memory>

#include "commands/settings/bridge_state.h"
#include "interview_api/turn_streams.h"
#include "iv_asr_stream/asr_sessions.h"
#include "moss_live/moss_sessions.h"
#include "sidecar/sidecar_state.h"
#include "sse/subscriptions.h"
#include "update/update_state.h"

namespace orvik::test {

SharedStates blank_states() {
  return SharedStates(std::make_shared<UpdateState>(), std::make_shared<BridgeState>(),
                      std::make_shared<Subscriptions>(), std::make_shared<SidecarState>(),
                      std::make_shared<TurnStreams>(), std::make_shared<AsrSessionRegistry>(),
                      std::make_shared<MossSessionRegistry>());
}

}  // namespace orvik::test
