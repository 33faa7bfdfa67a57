#pragma once
// Starting the local agent: a fresh token, the first candidate that exists
// and can be started, then, once one is, the ports swept until an agent
// answers healthy or the context's limit passes. Blocks for up to that
// limit: never on the window thread.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace orvik {

class App;

// No candidate could be started, so nothing was waited for: the
// "path: reason" of each one that exists but was refused or failed to
// start, in candidate order (none when no candidate exists).
struct NoneStarted {
  std::vector<std::string> refusals;
  friend bool operator==(const NoneStarted&, const NoneStarted&) = default;
};
// A candidate was started (or another start's agent was there), but no
// agent answered within the context's limit.
struct TimedOut {
  friend bool operator==(TimedOut, TimedOut) = default;
};

// The ready port, or why there is none.
using StartOutcome = std::variant<std::uint16_t, NoneStarted, TimedOut>;

// Records the process and its token when one was created, the port when one
// answered. Starts run one at a time; one that waited for another takes the
// agent that one made ready.
StartOutcome start_sidecar(App& app);

}  // namespace orvik
