#pragma once
// neural_get_snapshot: the command center's current neural picture of one
// tenant, passed on unchanged.
#include "commands/command.h"

namespace orvik {

Reply neural_get_snapshot(Invocation& in);

}  // namespace orvik
