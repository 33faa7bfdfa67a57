/*
 * Runs the page's side of the realtime speech session: starting it, sending actions, reporting
 * status and turning incoming messages into named events. A start needs the key from the
 * environment and a TLS endpoint, then hands over to the shared session code with a first action.
 * Later actions are checked against a fixed list and queued by handle.
 */
#include "commands/speech/moss_session.h"

#include "contract/speech_handlers.h"

#include <algorithm>

#include "app/app.h"
#include "commands/speech/moss_endpoint.h"
#include "commands/speech/session_commands.h"
#include "commands/speech/session_start.h"
#include "commands/speech/speech_kinds.h"
#include "core/base64.h"
#include "core/error_text.h"
#include "core/json_read.h"
#include "settings/audit.h"
#include "contract/frames.h"

namespace orvik {

namespace {

using nlohmann::json;

// The actions the page may send. "attach_session" is not among them, because moss_live_start sends
// it itself.
constexpr std::string_view kAllowedActions[] = {
    "mic_state",          "session.update",        "media.configure",        "playback.stopped",
    "playback.completed", "client_context.update", "media.output.configure", "playback.chunk.completed",
};

// Gives an empty text alike for a value that is no object, a missing member and a member that is
// not a text, so callers need only one test.
std::string text_member(const json& data, const char* key) {
  if (!data.is_object()) return {};
  auto it = data.find(key);
  return it != data.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

// An empty or non-text `event` counts as absent: {"event":"","action":"ready"} is named "ready".
std::string moss_event_name(const json& data) {
  for (const char* key : {"event", "action"})
    if (std::string name = text_member(data, key); !name.empty()) return name;
  return std::string(frames::moss::kEvent);
}

std::optional<speech::FrameContent> moss_frame(ws::Message& message) {
  if (message.kind == ws::MessageKind::Binary)
    return speech::FrameContent{std::string(frames::moss::kAudio), json{{"b64", base64_encode(message.bytes)}}};
  // Text that is not JSON is kept whole under `raw`; with neither `event` nor `action` in it, it
  // gets the general event name.
  auto parsed = read_json(message.bytes);
  json data = parsed ? std::move(*parsed) : json{{"raw", std::move(message.bytes)}};
  // The name is taken before `data` is moved into the result.
  std::string name = moss_event_name(data);
  return speech::FrameContent{std::move(name), std::move(data)};
}

// Without a key nothing is opened. The key is read at each start, and goes into the upgrade
// request's header, not its URL.
Reply handlers::moss_live_start(App& app) {
  std::string key = moss_api_key();
  if (key.empty()) return error_text(ErrorCode::PermissionDenied, "MOSS_API_KEY 未配置（宿主 env）");
  auto request =
      speech::upgrade_request(kMossSession, app.context().speech.moss_endpoint, {{"Authorization", "Bearer " + key}});
  if (!request) return std::move(request).take_error();
  // The key never travels in the clear.
  if (!request->tls) return error_text(ErrorCode::ArgsInvalid, kMossSession.request_failure("endpoint is not wss"));
  return speech::open_speech_session(app, kMossSession, *request, json{{"action", "attach_session"}});
}

// Checks the action before the handle, so a disallowed action is reported as such even when the
// session is gone.
Reply handlers::moss_live_send(App& app, const contract::MossLiveSendArgs& args) {
  speech::StreamHandle handle = args.handle;
  const json& action = args.action;
  if (!action.is_object()) return error_text(ErrorCode::ArgsInvalid, "action 需为对象");
  // A missing or non-text `action` member gives an empty name, which is not in the list and is
  // refused there.
  std::string name = text_member(action, "action");
  if (std::find(std::begin(kAllowedActions), std::end(kAllowedActions), name) == std::end(kAllowedActions))
    return error_text(ErrorCode::ArgsInvalid, "action 不在白名单（" + name + "）");
  // Every object's members in ascending key order, at every level.
  return speech::queue_to_session(app, kMossSession, handle, {ws::MessageKind::Text, action.dump()});
}

// Reports what is known locally, without contacting the service: the registry's session count and
// whether a key is present. The audit line carries only the yes or no, not the key.
Reply handlers::moss_live_status(App& app) {
  const bool configured = !moss_api_key().empty();
  const std::size_t active = speech::sessions(app, kMossSession)->count();
  write_audit(app, "api_summary", std::string("moss_live_status configured=") + (configured ? "true" : "false"));
  nlohmann::ordered_json status;
  status["active"] = active;
  status["configured"] = configured;
  status["model"] = kMossModel;
  return status;
}

}  // namespace orvik
