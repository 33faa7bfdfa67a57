#pragma once
// The console's shared states, one of each. They are made together once
// (startup/setup_steps) and handed to the App as it is built, so every
// state is there before anything can ask for it: asking for a type this list
// does not hold, or making the states without one of them, fails the build.
// The types are only named here; each lives with its subsystem and its
// accessor.
#include <memory>
#include <tuple>
#include <utility>

namespace orvik {

struct UpdateState;
struct BridgeState;
class Streams;
class SidecarState;

template <class... States>
class StateSet {
 public:
  explicit StateSet(std::shared_ptr<States>... states) : states_(std::move(states)...) {}

  template <class T>
  T& get() const {
    return *std::get<std::shared_ptr<T>>(states_);
  }

  // The state itself, for holders that keep their own reference.
  template <class T>
  std::shared_ptr<T> get_shared() const {
    return std::get<std::shared_ptr<T>>(states_);
  }

  // The same states with one of them in place of its own.
  template <class T>
  StateSet with(std::shared_ptr<T> state) const {
    StateSet changed = *this;
    std::get<std::shared_ptr<T>>(changed.states_) = std::move(state);
    return changed;
  }

 private:
  std::tuple<std::shared_ptr<States>...> states_;
};

using SharedStates = StateSet<UpdateState, BridgeState, Streams, SidecarState>;

}  // namespace orvik
