#pragma once
// Every shared state as it is made new, none loaded from files: the bridge
// state names no folder, file or key until a test gives it one.
#include "app/shared_states.h"

namespace orvik::test {

SharedStates blank_states();

}  // namespace orvik::test
