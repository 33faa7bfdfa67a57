/*
 * Finds a command by name and runs its body, at once on the calling thread or later as a runtime
 * task. Both ways pass through run, whose Reply goes to the call's reply function. An unknown name
 * returns before anything is moved out of the call.
 */
#include "commands/dispatcher.h"

#include <memory>

#include "app/app.h"
#include "app/calling_page.h"

namespace orvik {

// The map's values point into commands_, so that vector must not grow, shrink or be reordered
// after construction.
Dispatcher::Dispatcher(App& app, std::vector<CommandSpec> commands) : app_(app), commands_(std::move(commands)) {
  for (const CommandSpec& spec : commands_) by_name_.emplace(spec.name, &spec);
}

std::string Dispatcher::not_found_text(std::string_view name) { return "Command " + std::string(name) + " not found"; }

std::string Dispatcher::not_a_window_text() { return "current webview is not a window"; }

Reply Dispatcher::run(const CommandSpec& spec, const Call& call, DesktopPort::PageId page) {
  if (spec.takes_window && call.window.empty()) return fail(not_a_window_text());
  CallingPage calling(page);
  Args args(std::string(spec.name), call.args, call.unreadable_args);
  Invocation invocation{app_, args, call.window};
  try {
    return spec.body(invocation);
  } catch (const InvalidArgs& e) {
    return fail(e.what());
  }
}

bool Dispatcher::invoke(Call& call) {
  auto it = by_name_.find(call.name);
  if (it == by_name_.end()) return false;
  const CommandSpec& spec = *it->second;
  // The page that makes the call is the one on screen now.
  const DesktopPort::PageId page = app_.desktop().page();
  if (spec.kind == CommandKind::Sync) {
    call.reply(run(spec, call, page));
    return true;
  }
  auto owned = std::make_shared<Call>(std::move(call));
  // The task keeps this and a reference to spec, so the dispatcher must outlive it. The page was
  // read before the spawn, so a later page change does not alter whose call this is.
  app_.runtime().spawn([this, &spec, owned, page] { owned->reply(run(spec, *owned, page)); });
  return true;
}

}  // namespace orvik
