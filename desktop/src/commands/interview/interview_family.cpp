/*
 * Reads the configured API base and builds the "{detail}" previews, where an empty body shows as
 * "{}" for the proxies and as nothing otherwise.
 */
#include "commands/interview/interview_family.h"

#include "commands/interview/reply_value.h"
#include "settings/bridge_state.h"

namespace orvik {

std::string configured_api_base(App& app) { return bridge_state(app).config.get().api_base_url; }

std::string proxy_reply_detail(std::string_view body) { return reply_preview(proxy_reply_value(body)); }

std::string reply_detail(std::string_view body) { return reply_preview(reply_value(body)); }

}  // namespace orvik
