#pragma once
// The shell's own interfaces as the page may call them ("plugin:NAME|CMD"):
// the permission set decides what is admitted before anything runs.
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/command.h"

namespace orvik {
struct AppContext;
}

namespace orvik::shell {

class GtkDesktop;

bool is_shell_call(std::string_view name);

// Whether the permission set grants the call to the main window's page.
bool shell_call_allowed(std::string_view name);

std::string acl_refusal_text(std::string_view name);

// Runs an admitted call on the window thread. `unreadable` names the
// arguments whose value held a lone UTF-16 surrogate.
Reply run_shell_call(std::string_view name, const nlohmann::json& args, const std::vector<std::string>& unreadable,
                     GtkDesktop& desktop, const AppContext& context);

}  // namespace orvik::shell
