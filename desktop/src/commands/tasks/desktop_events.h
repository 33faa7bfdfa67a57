#pragma once
// The built-in sample of desktop capability events.
#include <string_view>

namespace orvik {

// The sample text, byte for byte (CR LF line ends).
std::string_view desktop_events_fixture();

}  // namespace orvik
