#pragma once
// The page's interface to the shell (shell/page_interface.js says what it
// offers), injected at document start into the top frame.
#include <string_view>

namespace orvik::shell {

// Names of the script message handlers the page posts its calls to, and
// its requests for the next events.
inline constexpr const char* kCallChannel = "orvikCall";
inline constexpr const char* kEventChannel = "orvikEvents";

// shell/page_interface.js as it was at build time: one function expression
// of (handlers, callChannel, eventChannel).
std::string_view page_interface_source();

// That expression called with WebKit's handlers and the two channels.
std::string_view page_interface_script();

}  // namespace orvik::shell
