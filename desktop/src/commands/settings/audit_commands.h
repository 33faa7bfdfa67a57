#pragma once
#include <vector>

#include "commands/command.h"

namespace orvik {

// audit_append, audit_read_tail: the page's lines in the audit log.
std::vector<CommandSpec> audit_commands();

}  // namespace orvik
