/*
 * Steps that drive the page by waiting on its DOM, plus a look into /proc for the processes behind
 * it. Each page step acts and then waits for the result to show, so a caller can go straight on.
 * `where` is passed through to every wait, click and script.
 */
#include "shipped/console_steps.h"

#include <chrono>
#include <fstream>
#include <string>

#include "support/agent_processes.h"

namespace orvik::test {

using std::chrono::milliseconds;

void wait_until_ready(PageDriver& page, PageDriver::Where where) {
  // The frame comes first: in a document still empty the splash is missing as well, and the second
  // wait would pass too early.
  page.wait_for("document.querySelector('[data-testid=orvd-app]')", PageDriver::kStep, where);
  page.wait_for("!document.querySelector('[data-testid=orvd-splash]')", milliseconds(15000), where);
}

void open_tab(PageDriver& page, std::string_view label, PageDriver::Where where) {
  page.click(".orvd-tabs [role=tab]", label, where);
  // Dumping the label as JSON gives a quoted and escaped JavaScript string. With no tab selected,
  // ?. gives undefined, which never equals it, so the wait goes on.
  std::string quoted = nlohmann::json(std::string(label)).dump();
  page.wait_for("document.querySelector('.orvd-tabs [aria-selected=true]')?.textContent === " + quoted,
                PageDriver::kStep, where);
}

void wait_for_the_plan(PageDriver& page, PageDriver::Where where) {
  // Either the plan has arrived by itself or the button can be pressed; until then a click would
  // do nothing.
  page.wait_for(
      "document.querySelector('[data-testid=iv-plan]') || "
      "!document.querySelector('[data-testid=iv-gen-plan]').disabled",
      std::chrono::milliseconds(20000), where);
  // looked for and asked for in one step, so a plan arriving in between does not meet a spent button
  page.eval(R"(
    const ask = document.querySelector('[data-testid=iv-gen-plan]');
    if (!document.querySelector('[data-testid=iv-plan]') && !ask.disabled) ask.click();
    return true;)",
            where);
  page.wait_for("document.querySelector('[data-testid=iv-plan]')", std::chrono::milliseconds(20000), where);
}

std::vector<pid_t> web_processes(pid_t console) {
  std::vector<pid_t> found;
  for (const ProcessInfo& child : children_of(console)) {
    // A child that has already exited leaves the name empty, so it doesn't match.
    std::ifstream comm("/proc/" + std::to_string(child.pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    // The kernel cuts comm to 15 characters, so "WebKitWebProcess" reads as "WebKitWebProces".
    // Zombies are left out because they have already ended.
    if (child.state != 'Z' && name.starts_with("WebKitWebProces")) found.push_back(child.pid);
  }
  return found;
}

}  // namespace orvik::test
