#pragma once
// win_set_theme, win_minimize_to_tray and dialog_pick_file: the main
// window's title, hiding it to the tray, and the open-file dialog.
#include <vector>

#include "commands/command.h"

namespace orvik {

std::vector<CommandSpec> window_commands();

}  // namespace orvik
