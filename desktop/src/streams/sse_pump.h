#pragma once
// The one reader of every event-stream kind: the reply body cut into events
// (net/sse), each sent to the page as one frame of the kind, until the body
// ends, too much unparsed input piles up, an event the kind closes on has
// gone out, or the stream is aborted; then, unless it was aborted, the
// kind's one last frame (streams/stream_output.h). What a kind differs in is
// one entry of functions, with defaults, kept beside its commands (an
// SseKind): how an event becomes its frame, what its last frame says, which
// events close the stream, and what is kept of each frame that goes out.
#include <any>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "net/http/http_client.h"
#include "net/sse/sse_parser.h"
#include "net/sse/sse_reader.h"
#include "streams/stream_kinds.h"
#include "streams/stream_registry.h"

namespace orvik {

class App;

// Where a stream's reader is, as its frames tell the page.
struct SseProgress {
  StreamHandle handle;
  std::string handle_text;            // the handle as the page sees it
  std::optional<std::string> cursor;  // the last event's id, or the one the stream resumed from
  std::uint64_t frames = 0;           // events sent, the one at hand included
  std::uint64_t dropped = 0;          // blocks thrown away (too long, not UTF-8)
};

using SseFrame = std::shared_ptr<const std::string>;

inline bool no_closing_event(std::string_view) { return false; }
inline void keep_nothing(const std::any&, const SseFrame&) {}

struct SseKind {
  StreamKindId stream;     // its registry and app event
  std::size_t read_limit;  // more unparsed input than this after a chunk ends the stream (SseReadEnd::Overrun)
  // The frame of one event, `data_json` its data as JSON text (event_data_json).
  std::string (*frame)(const SseProgress& at, const SseEvent& event, std::string_view data_json);
  // The one last frame of a stream that ended by itself, and how it ended.
  std::string (*last_frame)(const SseProgress& at, SseReadEnd end);
  // Whether the event of this name, once its frame is out, closes the stream.
  bool (*closes)(std::string_view event) = no_closing_event;
  // Takes what it keeps of a frame as it goes out, into the stream's held value.
  void (*keep)(const std::any& held, const SseFrame& frame) = keep_nothing;
};

// One stream to start: who opened it and of what, what its entry holds (for
// the kind's commands and its `keep`), the event id it resumes from, and the
// reply body it reads.
struct SseStart {
  StreamOwner owner;
  std::any held;
  std::optional<std::string> cursor;
  std::unique_ptr<http::Exchange> body;
};

// Starts the reader of `start.body` as a stream of the kind (streams/stream_start.h); its handle.
StreamHandle start_sse_stream(App& app, const SseKind& kind, SseStart start);

}  // namespace orvik
