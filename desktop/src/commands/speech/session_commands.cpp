/*
 * Carries out the steps that the recognition stream and the realtime session have in common. The
 * kind passed in selects the registry, the handle selects the session in it, and messages go to
 * that session's outgoing queue.
 */
#include "commands/speech/session_commands.h"

#include "commands/speech/audio_frame.h"
#include "core/error_text.h"
#include "streams/streams.h"

namespace orvik::speech {

std::shared_ptr<StreamRegistry> sessions(App& app, const SessionKind& kind) {
  return stream_registry(app, kind.stream);
}

Result<bool> queue_to_session(App& app, const SessionKind& kind, StreamHandle handle, ws::Message message) {
  // No sender under the handle is an error, while a queue that takes no more messages is a plain
  // false from send.
  auto sender = sessions(app, kind)->held<ws::OutboxSender>(handle);
  if (!sender) return error_text(ErrorCode::NotFound, kind.unknown_handle());
  return sender->send(std::move(message));
}

Reply queue_audio_frame(App& app, const SessionKind& kind, StreamHandle handle, const std::string& pcm_base64) {
  auto frame = decode_audio_frame(pcm_base64);
  // A bad frame with an unknown handle is therefore reported as a bad frame.
  if (!frame) return std::move(frame).take_error();
  return queue_to_session(app, kind, handle, {ws::MessageKind::Binary, std::move(*frame)});
}

Reply remove_session(App& app, const SessionKind& kind, StreamHandle handle) {
  return sessions(app, kind)->remove(handle);
}

}  // namespace orvik::speech
