/*
 * Supplies the generic event-stream pump with what is particular to neural subscriptions: how an
 * event and the stream's end become frame text, and where a sent frame is kept. The pump reaches
 * these functions through the kNeuralEvents table and passes its running counts in SseProgress.
 */
#include "commands/neural/neural_events.h"

#include "commands/neural/frame_buffer.h"
#include "commands/neural/neural_frame.h"
#include "contract/frames.h"

namespace orvik {

namespace {

std::string event_frame(const SseProgress& at, const SseEvent& event, std::string_view data_json) {
  return neural_frame_text({at.handle_text, event.event, event.id, at.cursor, at.frames, at.dropped}, data_json);
}

std::string closing_frame(const SseProgress& at, SseReadEnd end) {
  bool overrun = end == SseReadEnd::Overrun;
  // FrameFields holds references, so the optional made from nullopt lives just until this call's
  // full expression ends.
  return neural_frame_text({at.handle_text, overrun ? frames::neural::kOverrun : frames::neural::kDisconnected,
                            std::nullopt, at.cursor, at.frames, at.dropped},
                           closing_data_json(at.cursor, at.dropped, overrun));
}

// The cast throws unless the entry holds exactly a shared_ptr<FrameBuffer>, which is what
// start_subscription puts there.
void keep_for_replay(const std::any& held, const SseFrame& frame) {
  std::any_cast<const std::shared_ptr<FrameBuffer>&>(held)->store(frame);
}

}  // namespace

const SseKind kNeuralEvents{.stream = StreamKindId::NeuralEvents,
                            .read_limit = kNeuralReadLimit,
                            .frame = event_frame,
                            .last_frame = closing_frame,
                            .keep = keep_for_replay};

}  // namespace orvik
