#pragma once
// The start of a stream of any kind: the kind's next handle, the reader on a
// stream thread of its own, the registry entry. The reader runs only once
// its entry is in, so a stream that ends at once still takes its own entry
// out and none stays behind. A stream a command starts for a page already
// replaced is removed at once (app/calling_page.h).
#include <any>
#include <functional>
#include <memory>

#include "runtime/abort_signal.h"
#include "streams/stream_output.h"
#include "streams/stream_registry.h"

namespace orvik {

class App;

// The reader: sends through `out`, reads until `abort` fires or its input
// ends, and then calls out.finish() with its last frame.
using StreamReader = std::function<void(StreamOutput& out, const AbortHandle& abort)>;

StreamHandle start_stream(App& app, const std::shared_ptr<StreamRegistry>& registry, StreamOwner owner, std::any held,
                          StreamReader reader);

}  // namespace orvik
