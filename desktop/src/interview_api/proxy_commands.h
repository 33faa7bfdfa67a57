#pragma once
// interview_api and cao_api: one checked request of the page to the
// interview routes or the task-board routes, its reply as the result.
#include "commands/command.h"

namespace orvik {

Reply interview_api(Invocation& in);
Reply cao_api(Invocation& in);

}  // namespace orvik
