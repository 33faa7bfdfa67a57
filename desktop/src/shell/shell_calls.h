#pragma once
// The shell's own interfaces as the page may call them ("plugin:NAME|CMD"),
// once the permission set admitted them (shell/shell_permissions.h).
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

// Runs an admitted call on the window thread. `unreadable` names the
// arguments whose value held a lone UTF-16 surrogate.
Reply run_shell_call(std::string_view name, const nlohmann::json& args, const std::vector<std::string>& unreadable,
                     GtkDesktop& desktop, const AppContext& context);

}  // namespace orvik::shell
