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

// Name of the script message handler the page posts its calls to.
inline constexpr const char* kCallChannel = "orvikCall";

std::string_view page_interface_script();

// The script that hands a batch of events to the page's listeners. The batch
// travels as one JSON string literal that the page parses; it is never
// spliced into the script as code.
std::string delivery_script(std::string_view batch_json);

}  // namespace orvik::shell
