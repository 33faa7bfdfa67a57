#pragma once
#include <vector>

#include "commands/command.h"

namespace orvik::shell {

// The program: single-instance guard, application context on its own thread,
// the window, setup, the dispatcher and the GTK main loop. Returns only on
// start-up failures (101) or for a second start (0); otherwise the process
// ends through the shell. `extra_commands` joins the command table (test
// builds only).
int run(int argc, char** argv, std::vector<CommandSpec> extra_commands = {});

}  // namespace orvik::shell
