#pragma once
// The page's interface to the shell, injected at document start into the top
// frame: a frozen `window.__ORVIK_DESKHOST__` with
//   invoke(cmd, args) -> Promise   rejects with the plain error text
//   listen(name, fn)  -> unlisten  registered at once; fn gets {event, payload}
//   appVersion()      -> Promise<string>
//   convertFileSrc(path) -> "asset://localhost/<encoded path>"
#include <string>
#include <string_view>

namespace orvik::shell {

// Names of the script message handlers the page posts its calls to, and
// its requests for the next events.
inline constexpr const char* kCallChannel = "orvikCall";
inline constexpr const char* kEventChannel = "orvikEvents";

std::string_view page_interface_script();

}  // namespace orvik::shell
