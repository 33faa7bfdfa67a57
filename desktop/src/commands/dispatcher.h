#pragma once
// The single entry of the page's command calls: matches the name, takes the
// arguments, runs the body on the window thread or as a runtime task, and
// settles the call exactly once.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/desktop_port.h"
#include "commands/command.h"

namespace orvik {

struct Call {
  std::string name;
  // The argument object; empty when the call carried raw bytes.
  std::optional<nlohmann::json> args;
  // Label of the window of the calling web view; empty when it has none.
  std::string window;
  // Settles the call. Called once, on the window thread for sync commands
  // and on a worker for async ones.
  std::function<void(Reply)> reply;
  // Arguments whose value held a lone UTF-16 surrogate (CallMessage).
  std::vector<std::string> unreadable_args = {};
};

class Dispatcher {
 public:
  Dispatcher(App& app, std::vector<CommandSpec> commands);

  // False when the name is not a command; the call is left untouched and the
  // shell rejects it with not_found_text().
  bool invoke(Call& call);

  static std::string not_found_text(std::string_view name);
  static std::string not_a_window_text();

 private:
  Reply run(const CommandSpec& spec, const Call& call, DesktopPort::PageId page);

  App& app_;
  std::vector<CommandSpec> commands_;
  std::unordered_map<std::string_view, const CommandSpec*> by_name_;
};

}  // namespace orvik
