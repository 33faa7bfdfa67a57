// The permission set of the shell's own calls: every grant the contract
// describes is admitted, and what the page may not call is refused, each
// with the refusal's text.
#include <gtest/gtest.h>

#include "contract/shell_grants.h"
#include "shell/shell_permissions.h"

namespace orvik::test {
namespace {

// Each grant in the contract's table is built into a full call name and must be admitted; then a
// fixed table of names is judged twice, once for being a shell call at all and once for being
// allowed. The two answers are separate because a name can belong to the shell and still be
// refused, in which case the refusal text repeats the name in full.
TEST(ShellPermissions, TheContractsGrantsAreAdmittedAndNothingElse) {
  for (const contract::ShellGrant& grant : contract::kShellGrants) {
    // A grant whose command is "*" has no command name of its own to try, so an arbitrary one
    // takes its place and must be admitted as well.
    const std::string name = std::string(contract::kShellCallPrefix) + std::string(grant.plugin) + "|" +
                             std::string(grant.command == "*" ? "any_command" : grant.command);
    EXPECT_TRUE(shell::shell_call_allowed(name)) << name;
  }
  struct Case {
    const char* name;
    bool shell_call;
    bool allowed;
  };
  // The "plugin:" prefix alone makes a shell call: a missing bar, an empty plugin or an empty
  // command still counts as one and is refused. Matching is case-sensitive, so plugin:Window is
  // refused where plugin:window is admitted.
  const Case cases[] = {
      {"plugin:window|set_title", true, true},
      {"plugin:window|minimize", true, true},
      {"plugin:window|is_visible", true, true},
      {"plugin:window|toggle_maximize", true, true},
      {"plugin:dialog|open", true, true},
      {"plugin:app|version", true, true},
      {"plugin:notification|notify", true, true},
      {"plugin:tray|set_icon", true, true},
      {"plugin:window|close", true, false},
      {"plugin:window|maximize", true, false},
      {"plugin:window|set_fullscreen", true, false},
      {"plugin:dialog|save", true, false},
      {"plugin:dialog|message", true, false},
      {"plugin:updater|check", true, false},
      {"plugin:fs|read_file", true, false},
      {"plugin:shell|open", true, false},
      {"plugin:window|", true, false},
      {"plugin:window", true, false},
      {"plugin:|open", true, false},
      {"plugin:Window|minimize", true, false},
      {"window|minimize", false, false},
      {"app_get_config", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shell::is_shell_call(c.name), c.shell_call) << c.name;
    EXPECT_EQ(shell::shell_call_allowed(c.name), c.allowed) << c.name;
  }
  EXPECT_EQ(shell::acl_refusal_text("plugin:fs|read_file"), "Command plugin:fs|read_file not allowed by ACL");
}

}  // namespace
}  // namespace orvik::test
