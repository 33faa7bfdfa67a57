#pragma once
// What a user does on the local-agent tab: starts the agent from it, hands it
// a goal and approves the run to its end, stops a second run, downloads an
// artifact. Each step waits for what the tab shows and fails with what it
// showed instead. And what stands beside the console: someone else's agent,
// the agent the console started.
#include <sys/types.h>

#include <filesystem>
#include <string_view>

#include "core/child_process.h"
#include "support/page_driver.h"

namespace orvik::test {

// Someone else's local agent on the agent's port 8860, with a token of its
// own and `tmp` as its temporary folder; answering once this returns.
ChildProcess someone_elses_agent(const std::filesystem::path& tmp);

// The agent program `console` started, among its children; -1 when none.
pid_t agent_of(AppProcess& console);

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
