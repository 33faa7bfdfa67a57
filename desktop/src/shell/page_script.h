#pragma once
// The page's interface to the shell (shell/page_interface.js says what it
// offers), injected at document start into the top frame.
#include <string>
#include <string_view>

#include "shell/machine_drawing.h"

namespace orvik::shell {

// Names of the script message handlers the page posts its calls to, and
// its requests for the next events.
inline constexpr const char* kCallChannel = "orvikCall";
inline constexpr const char* kEventChannel = "orvikEvents";

// shell/page_interface.js as it was at build time: one function expression
// of (handlers, callChannel, eventChannel, machineDrawing).
std::string_view page_interface_source();

// That expression called with WebKit's handlers, the two channels and the
// word for how this machine draws.
std::string page_interface_script(MachineDrawing drawing);

}  // namespace orvik::shell
