#pragma once
// The start of a speech session, shared by both kinds: the opening request,
// the connection, the registration, the first message and the session's
// stream thread.
#include <memory>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/speech/session_kind.h"
#include "core/result.h"
#include "net/http/http_client.h"
#include "net/ws/upgrade_request.h"

namespace orvik {
class App;
}

namespace orvik::speech {

// The opening request to `url` with the kind's further headers; a failure is
// the kind's ARGS_INVALID request text.
Result<ws::UpgradeRequest> upgrade_request(const SessionKind& kind, std::string_view url,
                                           std::vector<http::Header> headers = {});

// Connects within the context's opening limit, writes the kind's audit line,
// queues `first` as compact JSON text ahead of anything else, and starts the
// session as a stream of the kind, holding its queue's sender, on a stream
// thread of its own until its end, which removes the entry and emits the
// kind's last event. A connection that fails is the kind's OFFLINE text, with
// nothing registered or audited.
Result<StreamHandle> open_speech_session(App& app, const SessionKind& kind, const ws::UpgradeRequest& request,
                                         const nlohmann::json& first);

}  // namespace orvik::speech
