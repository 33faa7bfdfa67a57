#pragma once
// What the X server knows of a process's windows: the class (WM_CLASS) of
// each top-level window it shows, as a dock or task switcher reads it.
#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace orvik::test {

// Each top-level window of `display` whose _NET_WM_PID is `pid`, as its
// (instance name, class name); empty when the display cannot be opened.
std::vector<std::pair<std::string, std::string>> window_classes(const std::string& display, pid_t pid);

}  // namespace orvik::test
