/*
 * Looks up neural subscriptions by their text handle and the asking window. The text is first
 * turned into the registry's number; if that fails, replay yields an empty result and disconnect
 * yields false.
 */
#include "commands/neural/neural_streams.h"

#include <deque>

#include "commands/neural/frame_buffer.h"
#include "core/json_read.h"
#include "streams/streams.h"

namespace orvik {

std::shared_ptr<StreamRegistry> neural_streams(App& app) { return stream_registry(app, StreamKindId::NeuralEvents); }

nlohmann::json take_frames(const StreamRegistry& registry, std::string_view handle, std::string_view window) {
  std::deque<FrameBuffer::Frame> taken;
  bool overflowed = false;
  auto number = registry.handle_of(handle);
  auto buffer = number ? registry.held<std::shared_ptr<FrameBuffer>>(*number, window) : std::nullopt;
  if (buffer) {
    // FrameBuffer::store changes frames and mark under this same lock, so the mark returned
    // belongs to the frames taken with it. The swap keeps the lock short, and the reader can store
    // again while the texts are parsed.
    std::lock_guard buffer_lock((*buffer)->mutex);
    taken.swap((*buffer)->frames);
    overflowed = (*buffer)->overflowed.exchange(false);
  }
  // Read back outside the lock: the frames are the texts that were emitted.
  nlohmann::json frames = nlohmann::json::array();
  for (const auto& frame : taken) frames.push_back(read_own_json(*frame));
  return nlohmann::json{{"frames", std::move(frames)}, {"handleId", handle}, {"overflowed", overflowed}};
}

bool disconnect(StreamRegistry& registry, std::string_view handle, std::string_view window) {
  auto number = registry.handle_of(handle);
  return number && registry.remove(*number, window);
}

}  // namespace orvik
