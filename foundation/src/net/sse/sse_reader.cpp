/*
 * Drives one event stream on the calling thread: read a chunk, buffer it, parse out what is
 * complete, repeat. Incomplete bytes stay in the buffer for the next chunk.
 */
#include "net/sse/sse_reader.h"

#include <variant>

namespace orvik {

SseReadEnd read_sse_stream(const std::shared_ptr<http::Exchange>& body, const AbortHandle& abort, std::size_t limit,
                           const std::function<SseNext(SseParseResult&)>& on_result,
                           const std::function<void()>& on_batch_end) {
  // The hook must not keep the exchange alive past the reader.
  std::weak_ptr<http::Exchange> weak = body;
  abort->on_abort([weak] {
    if (auto exchange = weak.lock()) exchange->abort();
  });
  SseBuffer buffer;
  for (;;) {
    if (abort->aborted()) return SseReadEnd::Aborted;
    auto piece = body->read();
    // An abort during the wait makes read() return an error, which would otherwise be reported as
    // BodyEnded.
    if (abort->aborted()) return SseReadEnd::Aborted;
    auto* chunk = std::get_if<http::Exchange::Chunk>(&piece);
    if (chunk == nullptr) return SseReadEnd::BodyEnded;
    buffer.append(chunk->bytes);
    // Measured before parsing, so complete events in the new chunk count towards the limit too.
    if (buffer.size() > limit) return SseReadEnd::Overrun;
    bool handed = false;
    for (auto parsed = parse_sse_event(buffer); parsed.kind != SseParseResult::Kind::Incomplete;
         parsed = parse_sse_event(buffer)) {
      if (abort->aborted()) return SseReadEnd::Aborted;
      if (on_result(parsed) == SseNext::Stop) return abort->aborted() ? SseReadEnd::Aborted : SseReadEnd::Stopped;
      handed = true;
    }
    if (handed && on_batch_end) on_batch_end();
  }
}

}  // namespace orvik
