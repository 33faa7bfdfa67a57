#pragma once
#include <span>

#include "core/result.h"

namespace orvik {
class App;
}

namespace orvik::shell {

class MainWindow;

// Runs once on the main thread after the main window exists and before any
// page call is handled: diagnostic hash, window hook, tray (the shared
// states are the App's from its start).
Status setup(App& app, MainWindow& window, std::span<const unsigned char> icon_png);

}  // namespace orvik::shell
