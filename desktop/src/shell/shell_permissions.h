#pragma once
// The permission set of the shell's own interfaces as the page may call them
// ("plugin:NAME|CMD", the contract's shellCalls): what is admitted is decided
// before anything runs.
#include <string>
#include <string_view>

namespace orvik::shell {

bool is_shell_call(std::string_view name);

// Whether the permission set grants the call to the main window's page.
bool shell_call_allowed(std::string_view name);

std::string acl_refusal_text(std::string_view name);

}  // namespace orvik::shell
