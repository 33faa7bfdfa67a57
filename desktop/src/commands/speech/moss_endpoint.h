#pragma once
// The outside realtime speech service (MOSS live): its model and the
// endpoint on a host the build names. Its key comes from the environment.
#include <string>
#include <string_view>

namespace orvik {

inline constexpr std::string_view kMossModel = "moss-live-1.0";

// "wss://{host}/v1/realtime?model=moss-live-1.0"
std::string moss_endpoint(std::string_view host);

// MOSS_API_KEY as it is now, trimmed; empty when unset, not Unicode, or blank.
std::string moss_api_key();

}  // namespace orvik
