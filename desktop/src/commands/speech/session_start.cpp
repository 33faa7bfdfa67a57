#include "commands/speech/session_start.h"

#include "app/app.h"
#include "commands/speech/session_commands.h"
#include "core/error_text.h"
#include "net/ws/ws_connection.h"
#include "settings/audit.h"
#include "streams/stream_start.h"

namespace orvik::speech {

namespace {

using nlohmann::json;

// The session's life on its stream thread: the connection's writer and
// reader until the connection is over, then the one last event.
struct SessionRun {
  const SessionKind& kind;
  std::shared_ptr<ws::Connection> connection;
  std::shared_ptr<ws::OutboxReceiver> outbox;

  void operator()(StreamOutput& out, const AbortHandle&) const {
    connection->run(std::move(*outbox), [&](ws::Message&& message) {
      if (auto content = kind.frame_of(message)) out.send(frame(out, std::move(content->data), content->event));
    });
    out.finish(frame(out, json::object(), kind.last_event));
  }

  // Room first (out.send): a page that falls behind holds the session here,
  // its reading and writing with it, rather than piling frames up.
  static std::shared_ptr<const std::string> frame(const StreamOutput& out, json data, std::string_view event) {
    json payload{{"data", std::move(data)}, {"event", event}, {"handleId", out.handle()}, {"seq", nullptr}};
    return std::make_shared<const std::string>(payload.dump(-1, ' ', false, json::error_handler_t::replace));
  }
};

}  // namespace

Result<ws::UpgradeRequest> upgrade_request(const SessionKind& kind, std::string_view url,
                                           std::vector<http::Header> headers) {
  auto request = ws::build_upgrade_request(url, std::move(headers));
  if (!request) return error_text(ErrorCode::ArgsInvalid, kind.request_failure(request.error()));
  return request;
}

Result<StreamHandle> open_speech_session(App& app, const SessionKind& kind, const ws::UpgradeRequest& request,
                                         const json& first) {
  const SpeechSocketConfig& limits = app.context().speech;
  auto connection = ws::Connection::open(request, {limits.open_limit, limits.close_limit});
  if (!connection) return error_text(ErrorCode::Offline, kind.connection_failure(connection.error()));
  write_audit(app, "api_summary", kind.connected);

  auto [sender, receiver] = ws::make_outbox();
  // First in the queue, so nothing the page sends once it has the handle
  // can overtake it.
  sender.send({ws::MessageKind::Text, first.dump()});
  return start_stream(
      app, sessions(app, kind), StreamOwner{}, std::move(sender),
      SessionRun{kind, std::move(*connection), std::make_shared<ws::OutboxReceiver>(std::move(receiver))});
}

}  // namespace orvik::speech
