#pragma once
#include <vector>

#include "commands/command.h"

namespace orvik {

// identity_status, identity_set_key, identity_clear_key. Their results say
// only whether a key is configured; key texts never leave through them, nor
// reach an audit line or an error text.
std::vector<CommandSpec> identity_commands();

}  // namespace orvik
