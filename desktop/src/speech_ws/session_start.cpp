#include "speech_ws/session_start.h"

#include "app/app.h"
#include "commands/settings/audit.h"
#include "core/error_text.h"
#include "net/ws/ws_connection.h"

namespace orvik::speech {

namespace {

using nlohmann::json;

// The session's life on its stream thread: the connection's writer and
// reader until the connection is over, then the one last event.
struct SessionRun {
  App& app;
  const SessionKind& kind;
  std::shared_ptr<SessionRegistry> registry;
  StreamHandle handle;
  std::shared_ptr<ws::Connection> connection;
  std::shared_ptr<ws::OutboxReceiver> outbox;
  std::shared_ptr<DeliveryWindow> window = std::make_shared<DeliveryWindow>();

  void operator()(const AbortHandle&) const {
    connection->run(std::move(*outbox), [this](ws::Message&& message) {
      if (auto content = kind.frame_of(message)) emit(std::move(content->data), content->event);
    });
    // Out of the registry before the page hears of the end, so that a page
    // told of it finds no session left under the handle.
    registry->remove(handle);
    emit(json::object(), kind.last_event);
  }

  // Room first: a page that falls behind holds the session here, its
  // reading and writing with it, rather than piling frames up.
  void emit(json data, std::string_view event) const {
    json payload{{"data", std::move(data)}, {"event", event}, {"handleId", handle}, {"seq", nullptr}};
    auto text = std::make_shared<const std::string>(payload.dump(-1, ' ', false, json::error_handler_t::replace));
    window->hand_over(text->size(), [&] { app.emit_frame(kind.app_event, std::move(text), window); });
  }
};

}  // namespace

Result<ws::UpgradeRequest> upgrade_request(const SessionKind& kind, std::string_view url,
                                           std::vector<http::Header> headers) {
  auto request = ws::build_upgrade_request(url, std::move(headers));
  if (!request) return error_text(ErrorCode::ArgsInvalid, std::string(kind.request_failure) + request.error());
  return request;
}

Result<StreamHandle> open_speech_session(App& app, const SessionKind& kind, std::shared_ptr<SessionRegistry> registry,
                                         const ws::UpgradeRequest& request, const json& first) {
  const SpeechSocketConfig& limits = app.context().speech;
  auto connection = ws::Connection::open(request, {limits.open_limit, limits.close_limit});
  if (!connection) return error_text(ErrorCode::Offline, std::string(kind.connection_failure) + connection.error());
  write_audit(app, "api_summary", kind.connected);

  auto [sender, receiver] = ws::make_outbox();
  // First in the queue, so nothing the page sends once it has the handle
  // can overtake it.
  sender.send({ws::MessageKind::Text, first.dump()});
  StreamHandle handle = registry->next_handle();
  registry->insert(handle, sender);
  app.runtime().spawn_stream(SessionRun{app, kind, registry, handle, std::move(*connection),
                                        std::make_shared<ws::OutboxReceiver>(std::move(receiver))});
  return handle;
}

}  // namespace orvik::speech
