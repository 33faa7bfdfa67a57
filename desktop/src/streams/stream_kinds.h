#pragma once
// Every kind of stream the console runs for the page. A new kind is one
// entry here and its reader; the registry, the delivery to the page and the
// end rule are the same for all (streams/stream_registry.h).
#include <array>
#include <cstddef>
#include <string_view>

#include "contract/events.h"

namespace orvik {

// Each kind's reader lives with its family's commands (commands/<family>).
enum class StreamKindId : std::size_t {
  NeuralEvents,       // the command center's neural events (neural)
  InterviewTurn,      // one streamed interview turn (interview)
  SpeechRecognition,  // the interview's recognition websocket (speech)
  RealtimeSpeech,     // the realtime speech websocket (speech)
};

// What a removal from the registry does to the stream.
enum class OnRemoval {
  AbortReader,  // the reader stops at once and sends nothing more
  CloseInput,   // the stream's input queue closes; it drains, ends and sends its last event
};

struct StreamKind {
  StreamKindId id;
  std::string_view app_event;  // the page's event for every frame of the kind
  // A handle on the wire: its number, or this text followed by the number.
  std::string_view handle_prefix;
  OnRemoval on_removal;
};

inline constexpr std::array kStreamKinds = {
    StreamKind{StreamKindId::NeuralEvents, events::kNeuralFrame, "sse-", OnRemoval::AbortReader},
    StreamKind{StreamKindId::InterviewTurn, events::kTurnFrame, "", OnRemoval::AbortReader},
    StreamKind{StreamKindId::SpeechRecognition, events::kAsrFrame, "", OnRemoval::CloseInput},
    StreamKind{StreamKindId::RealtimeSpeech, events::kMossFrame, "", OnRemoval::CloseInput},
};

constexpr const StreamKind& stream_kind(StreamKindId id) { return kStreamKinds[static_cast<std::size_t>(id)]; }

constexpr bool kinds_in_order() {
  for (std::size_t i = 0; i < kStreamKinds.size(); ++i)
    if (static_cast<std::size_t>(kStreamKinds[i].id) != i) return false;
  return true;
}
static_assert(kinds_in_order(), "kStreamKinds is indexed by StreamKindId");

}  // namespace orvik
