#pragma once
// The application context of this build, from its build settings.
#include "app/app_context.h"

namespace orvik {

AppContext app_context();

}  // namespace orvik
