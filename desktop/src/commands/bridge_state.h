#pragma once
// The command layer's state, built once at start-up.
#include <memory>

namespace orvik {

class App;

struct BridgeState {};

// Never fails: whatever cannot be read falls back to its default.
std::shared_ptr<BridgeState> init_bridge_state(App& app);

}  // namespace orvik
