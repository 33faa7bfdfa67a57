#pragma once
// What the X server knows of a process's windows: the class (WM_CLASS) of
// each top-level window it shows, as a dock or task switcher reads it, and
// the colour a person sees at a point of its main window.
#include <sys/types.h>

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvik::test {

// Each top-level window of `display` whose _NET_WM_PID is `pid`, as its
// (instance name, class name); empty when the display cannot be opened.
std::vector<std::pair<std::string, std::string>> window_classes(const std::string& display, pid_t pid);

// The red, green and blue the screen shows at the centre of the largest
// top-level window `pid` shows (its main window): what is on the screen
// there, whichever window drew it; nothing while `pid` shows no window.
std::optional<std::array<int, 3>> colour_at_window_centre(const std::string& display, pid_t pid);

}  // namespace orvik::test
