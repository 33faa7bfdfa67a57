#pragma once
// Starting the local agent: a fresh token, the first candidate that exists
// and can be started, then the ports swept until an agent answers healthy or
// the context's limit passes. Blocks for up to that limit: never on the
// window thread.
#include <cstdint>
#include <optional>

namespace orvik {

class App;

// The ready port, or nothing when no agent became ready in time. Records the
// process and its token when one was created, the port when one answered.
// Starts run one at a time; one that waited for another takes the agent
// that one made ready.
std::optional<std::uint16_t> start_sidecar(App& app);

}  // namespace orvik
