/*
 * Builds one registry for each entry of kStreamKinds, at the index that a kind's id is later cast
 * to, and finds the whole set among the App's shared states.
 */
#include "streams/streams.h"

#include "app/app.h"

namespace orvik {

Streams::Streams() {
  for (std::size_t i = 0; i < kStreamKinds.size(); ++i)
    registries_[i] = std::make_shared<StreamRegistry>(kStreamKinds[i]);
}

void Streams::remove_all() {
  for (const auto& registry : registries_) registry->remove_all();
}

std::shared_ptr<Streams> streams(App& app) { return app.states().get_shared<Streams>(); }

std::shared_ptr<StreamRegistry> stream_registry(App& app, StreamKindId id) { return streams(app)->of(id); }

}  // namespace orvik
