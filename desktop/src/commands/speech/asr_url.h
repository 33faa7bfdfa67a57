#pragma once
// The websocket URL of the interview's speech-recognition stream.
#include <string>
#include <string_view>

#include "core/result.h"

namespace orvik {

// The API base (trimmed) with its scheme turned to ws or wss, `endpoint`
// appended to its path (trailing "/" of the base's path dropped), its query
// kept with `key` form-encoded after it when there is one, and no fragment.
// Failures are ARGS_INVALID texts.
Result<std::string> asr_ws_url(std::string_view base, std::string_view endpoint, std::string_view key);

}  // namespace orvik
