#pragma once
// What the two kinds of speech session (the interview's recognition stream,
// the realtime speech session) differ in, one entry each
// (commands/speech/speech_kinds.h); the machinery over them is written once.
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
  StreamKindId stream;    // its registry and app event
  std::string_view name;  // how its texts begin: "asr", "moss"
  // The event after the last (contract/frames.h).
  std::string_view last_event;
  // The audit summary once connected.
  std::string_view connected;
  // How a received message becomes an event; nothing drops it.
  std::optional<FrameContent> (*frame_of)(ws::Message& message);

  // Details of the failures, after their code: the opening request that
  // cannot be built, the connection that fails, the session that is not there.
  std::string request_failure(std::string_view what) const {
    return std::string(name) + " ws 请求构造失败: " + std::string(what);
  }
  std::string connection_failure(std::string_view what) const {
    return std::string(name) + " ws 连接失败: " + std::string(what);
  }
  std::string unknown_handle() const { return std::string(name) + " 会话不存在或已结束"; }
};

}  // namespace orvik::speech
