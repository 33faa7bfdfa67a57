/*
 * Decides by the contract's grant table which shell calls the page may make; whatever matches no
 * grant is refused.
 */
#include "shell/shell_permissions.h"

#include "contract/shell_grants.h"

namespace orvik::shell {

bool is_shell_call(std::string_view name) { return name.starts_with(contract::kShellCallPrefix); }

bool shell_call_allowed(std::string_view name) {
  if (!is_shell_call(name)) return false;
  std::string_view rest = name.substr(contract::kShellCallPrefix.size());
  auto bar = rest.find('|');
  if (bar == std::string_view::npos) return false;
  std::string_view plugin = rest.substr(0, bar);
  std::string_view command = rest.substr(bar + 1);
  // "plugin:window|" names no command and is refused here, since a "*" grant would otherwise match
  // it.
  if (command.empty()) return false;
  for (const contract::ShellGrant& grant : contract::kShellGrants)
    if (grant.plugin == plugin && (grant.command == "*" || grant.command == command)) return true;
  return false;
}

std::string acl_refusal_text(std::string_view name) { return "Command " + std::string(name) + " not allowed by ACL"; }

}  // namespace orvik::shell
