/*
 * Puts outgoing messages on the queue of an open session and ends sessions by taking them out of
 * their registry. Audio is decoded first and then goes the same way as any other message.
 */
#include "speech_ws/session_commands.h"

#include "core/error_text.h"
#include "speech_ws/audio_frame.h"

namespace orvik::speech {

Result<bool> queue_to_session(const SessionKind& kind, SessionRegistry& registry, StreamHandle handle,
                              ws::Message message) {
  auto sender = registry.sender(handle);
  if (!sender) return error_text(ErrorCode::NotFound, kind.unknown_handle);
  return sender->send(std::move(message));
}

Reply queue_audio_frame(const SessionKind& kind, SessionRegistry& registry, StreamHandle handle,
                        const std::string& pcm_base64) {
  // Decoding comes before the handle is looked up, so a bad frame for an unknown handle is
  // answered with the decoding error, not with NotFound.
  auto frame = decode_audio_frame(pcm_base64);
  if (!frame) return std::move(frame).take_error();
  return queue_to_session(kind, registry, handle, {ws::MessageKind::Binary, std::move(*frame)});
}

Reply remove_session(SessionRegistry& registry, StreamHandle handle) { return registry.remove(handle); }

}  // namespace orvik::speech
