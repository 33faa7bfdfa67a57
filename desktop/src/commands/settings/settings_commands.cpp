/*
 * Joins the command lists of the configuration, identity, audit and extra avatar groups into one,
 * in that order.
 */
#include "commands/settings/settings_commands.h"

#include "commands/settings/audit_commands.h"
#include "commands/settings/avatar_extra.h"
#include "commands/settings/config_commands.h"
#include "commands/settings/identity_commands.h"

namespace orvik {

std::vector<CommandSpec> settings_commands() {
  std::vector<CommandSpec> all;
  // The braces make an initializer_list, whose elements are const; taking each group by value
  // gives a copy whose specs can be moved out.
  for (auto group : {config_commands(), identity_commands(), audit_commands(), avatar_extra_commands()})
    for (auto& spec : group) all.push_back(std::move(spec));
  return all;
}

}  // namespace orvik
