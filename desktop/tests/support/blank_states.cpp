#include "support/blank_states.h"

#include <memory>

#include "settings/bridge_state.h"
#include "sidecar/sidecar_state.h"
#include "streams/streams.h"
#include "update/update_state.h"

namespace orvik::test {

// Each call makes four new objects, so tests that call it separately share no state through the
// result.
SharedStates blank_states() {
  return SharedStates(std::make_shared<UpdateState>(), std::make_shared<BridgeState>(), std::make_shared<Streams>(),
                      std::make_shared<SidecarState>());
}

}  // namespace orvik::test
