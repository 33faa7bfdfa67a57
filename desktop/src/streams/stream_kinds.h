#pragma once
// Every kind of stream the console runs for the page, from the contract's
// streams (contract/stream_kinds.h, generated): a new kind is its entry there
// and its reader. The registry, the delivery to the page and the end rule are
// the same for all (streams/stream_registry.h).
#include <cstddef>

#include "contract/stream_kinds.h"

namespace orvik {

constexpr const StreamKind& stream_kind(StreamKindId id) { return kStreamKinds[static_cast<std::size_t>(id)]; }

}  // namespace orvik
