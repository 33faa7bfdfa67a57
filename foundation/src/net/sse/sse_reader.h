#pragma once
// The read loop of every event-stream reader: chunks of the reply body into
// the buffer, events cut off its front and handed over as soon as they are
// complete, until the body ends, too much unparsed input piles up, the
// handler stops, or the stream is aborted.
#include <cstddef>
#include <functional>
#include <memory>

#include "net/http/http_client.h"
#include "net/sse/sse_parser.h"
#include "runtime/abort_signal.h"

namespace orvik {

enum class SseReadEnd {
  BodyEnded,  // end of body, a read failure or the client's time limit
  Overrun,    // more than the limit of unparsed input after a chunk
  Stopped,    // the handler asked to stop
  Aborted,    // the abort handle fired: the reader sends nothing more
};

enum class SseNext { Continue, Stop };

// Hands `on_result` each event and each discarded block (Kind::Rejected), in
// stream order. An abort ends a waiting read at once and is looked at before
// every hand-over, so no event is handed over once the abort has been seen;
// a handler that stops on an abort it met (a wait for room that woke) ends
// the read as Aborted. `on_batch_end` runs once the events a chunk
// completed have all been handed over, before the next read waits.
SseReadEnd read_sse_stream(const std::shared_ptr<http::Exchange>& body, const AbortHandle& abort, std::size_t limit,
                           const std::function<SseNext(SseParseResult&)>& on_result,
                           const std::function<void()>& on_batch_end = {});

}  // namespace orvik
