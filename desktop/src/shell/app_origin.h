#pragma once
// The page's own origin, served by the app scheme, and the asset protocol
// through which the page loads allowed local files.
#include <string>
#include <string_view>

namespace orvik::shell {

inline constexpr const char* kAppScheme = "orvik";
inline constexpr const char* kAssetScheme = "asset";
inline constexpr const char* kOriginHost = "localhost";
inline constexpr const char* kAppOrigin = "orvik://localhost";

// "orvik://localhost/" + page.
std::string app_url(std::string_view page);

// The query of the page loaded again after its web process ended: the page
// tells the user so, and takes it out of its address (web/shell/viewRestart.ts).
inline constexpr const char* kViewRestartedQuery = "view-restarted=1";

// True when `uri` is on the app origin exactly (scheme, host, no port, no user).
bool is_app_uri(const char* uri);

// True for an object URL the app's own page made: "blob:" and an app URI.
bool is_app_blob_uri(const char* uri);

}  // namespace orvik::shell
