#pragma once
// Commands that only the window-test build of the console carries: they let
// the test page report its findings and drive the window the way a user or
// the desktop would.
#include <vector>

#include "commands/command.h"

namespace orvik::test {

std::vector<CommandSpec> window_test_commands();

}  // namespace orvik::test
