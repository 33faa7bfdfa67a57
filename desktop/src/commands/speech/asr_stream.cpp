/*
 * Opens the speech-recognition websocket, turns its incoming messages into events and queues the
 * stop command. A start picks the endpoint by channel, passes the API base through the trust gate,
 * builds the URL with the key in its query, and hands the upgrade request and a first message to
 * the shared session code. Stop finds the session again by its handle.
 */
#include "commands/speech/asr_stream.h"

#include "contract/speech_handlers.h"

#include "backend/backend_call.h"
#include "commands/speech/asr_url.h"
#include "commands/speech/session_commands.h"
#include "commands/speech/session_start.h"
#include "commands/speech/speech_kinds.h"
#include "core/error_text.h"
#include "core/json_read.h"
#include "net/http/header_check.h"
#include "settings/bridge_state.h"
#include "contract/frames.h"

namespace orvik {

namespace {

using nlohmann::json;

constexpr backend::AuditLine kUntrustedBase{"authz", "iv_asr_stream_start 拒绝：API base 不在可信白名单（{base}）"};

struct Channel {
  std::string_view name;
  std::string_view endpoint;
};
constexpr Channel kChannels[] = {
    {"asr", "/api/v1/interview/asr/stream"},
    {"seeduplex", "/api/v1/interview/seeduplex/stream"},
};

// An absent channel means "asr". Names must match exactly, so "ASR" or an empty text is refused.
Result<std::string_view> endpoint_of(const std::optional<std::string>& channel) {
  std::string_view name = channel ? std::string_view(*channel) : "asr";
  for (const Channel& c : kChannels)
    if (c.name == name) return c.endpoint;
  return error_text(ErrorCode::ArgsInvalid, "未知通道 " + std::string(name));
}

}  // namespace

std::string asr_event_name(std::string_view type) { return std::string(frames::asr::kPrefix) + std::string(type); }

std::optional<speech::FrameContent> asr_frame(ws::Message& message) {
  if (message.kind != ws::MessageKind::Text) return std::nullopt;
  auto parsed = read_json(message.bytes);
  // A text that is not JSON is still delivered: "hi" becomes a message member holding "hi" with
  // the error type, and so is named as an error below.
  json data = parsed ? std::move(*parsed) : json{{"message", std::move(message.bytes)}, {"type", frames::asr::kError}};
  // JSON that is no object, such as [1], has no members to search; end() stands for "no type"
  // there, and the event takes the error name.
  auto type = data.is_object() ? data.find("type") : data.end();
  std::string name =
      type != data.end() && type->is_string() ? type->get<std::string>() : std::string(frames::asr::kError);
  return speech::FrameContent{asr_event_name(name), std::move(data)};
}

// The checks run from the arguments outward, and each failure returns before a session is opened.
Reply handlers::iv_asr_stream_start(App& app, const contract::IvAsrStreamStartArgs& args) {
  const std::optional<std::string>& channel = args.channel;
  const std::optional<json>& persona = args.persona;
  auto endpoint = endpoint_of(channel);
  if (!endpoint) return std::move(endpoint).take_error();

  BridgeState& state = bridge_state(app);
  std::string base = state.config.with([](const AppConfig& config) { return config.api_base_url; });
  // The gate comes before the key is read and placed in a URL, so a refused base never gets one.
  // Keep this order.
  if (Status trusted = backend::gate(app, kUntrustedBase, base); !trusted) return std::move(trusted).take_error();
  // No key is no failure: the stream opens without one and the server decides.
  std::string key = state.cmdcenter_key.get();
  auto url = asr_ws_url(base, *endpoint, key);
  if (!url) return std::move(url).take_error();
  // Form encoding would carry a control character through; a key holding
  // one is refused instead.
  if (http::has_control_character(key))
    return error_text(ErrorCode::ArgsInvalid, kAsrStream.request_failure("key holds a control character"));
  auto request = speech::upgrade_request(kAsrStream, *url);
  if (!request) return std::move(request).take_error();

  // The first message is {"cmd":"start"}, with the persona added as the page gave it when there is
  // one.
  json first{{"cmd", "start"}};
  if (persona) first["persona"] = *persona;
  return speech::open_speech_session(app, kAsrStream, *request, first);
}

// Only queues {"cmd":"stop"}; the session stays registered, so frames the server sends afterwards
// can still arrive. Removing it is the work of iv_asr_stream_close.
Reply handlers::iv_asr_stream_stop(App& app, const contract::IvAsrStreamStopArgs& args) {
  return speech::queue_to_session(app, kAsrStream, args.handle, {ws::MessageKind::Text, json{{"cmd", "stop"}}.dump()});
}

}  // namespace orvik
