#pragma once
// What a user does on the local-agent tab: starts the agent from it, hands it
// a goal and approves the run to its end, stops a second run, downloads an
// artifact. Each step waits
// for what the tab shows and fails with what it showed instead.
#include <string_view>

#include "support/page_driver.h"

namespace orvik::test {

// On the tab: the start button pressed until the agent answers.
void start_agent_from_tab(PageDriver& page);

// A goal run, its approval given, finished with all three steps done and
// the evolution log loaded.
void run_plan_to_the_end(PageDriver& page, std::string_view goal);

// A goal run and stopped while it waits for its approval.
void run_plan_and_kill(PageDriver& page, std::string_view goal);

// The capability panel's artifact list opened and the first artifact's 下载 pressed.
void download_first_artifact(PageDriver& page);

}  // namespace orvik::test
