#pragma once
// What the two kinds of speech session (the interview's recognition stream,
// the realtime speech session) differ in; the machinery is written once.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "net/ws/outbox.h"
#include "streams/stream_kinds.h"
#include "streams/stream_registry.h"

namespace orvik::speech {

using orvik::StreamHandle;

// One event for the page: its name and its `data`.
struct FrameContent {
  std::string event;
  nlohmann::json data;
};

struct SessionKind {
  StreamKindId stream;  // its registry and app event
  std::string_view last_event;
  // Details of the failures, after their code.
  std::string_view request_failure;     // "… ws 请求构造失败: " + what cannot be built
  std::string_view connection_failure;  // "… ws 连接失败: " + the client's words
  std::string_view unknown_handle;
  // The audit summary once connected.
  std::string_view connected;
  // How a received message becomes an event; nothing drops it.
  std::optional<FrameContent> (*frame_of)(ws::Message& message);
};

}  // namespace orvik::speech
