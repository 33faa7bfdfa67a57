#pragma once
// What every call to the interview service shares: the configured API base
// it goes to, the route families' URL rule and the preview of a failed reply.
#include <string>
#include <string_view>

#include "backend/backend_call.h"

namespace orvik {

class App;

inline constexpr std::string_view kInterviewRoot = "/api/v1/interview";
inline constexpr std::string_view kTaskBoardRoot = "/api/v1/cao";

// The API base of the settings, copied under its lock.
std::string configured_api_base(App& app);

// "{detail}" of a proxy failure: the preview of proxy_reply_value.
std::string proxy_reply_detail(std::string_view body);
// "{detail}" of an upload or turn-stream failure: the preview of reply_value.
std::string reply_detail(std::string_view body);

}  // namespace orvik
