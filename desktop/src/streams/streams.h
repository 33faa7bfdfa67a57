#pragma once
// The registries of every stream kind, one per entry of kStreamKinds, kept
// as one shared state.
#include <array>
#include <memory>

#include "streams/stream_kinds.h"
#include "streams/stream_registry.h"

namespace orvik {

class App;

class Streams {
 public:
  Streams();

  std::shared_ptr<StreamRegistry> of(StreamKindId id) const { return registries_[static_cast<std::size_t>(id)]; }

  // Removes and stops every stream of every kind (the page that opened them is gone).
  void remove_all();

 private:
  std::array<std::shared_ptr<StreamRegistry>, kStreamKinds.size()> registries_;
};

// The registered state; holders keep their own reference.
std::shared_ptr<Streams> streams(App& app);

// The registry of one kind.
std::shared_ptr<StreamRegistry> stream_registry(App& app, StreamKindId id);

}  // namespace orvik
