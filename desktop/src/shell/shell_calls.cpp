/*
 * Answers the page's calls to the shell's own interfaces by comparing the full call name in turn.
 * Fixed facts come from the application context, window and dialog calls go to the desktop, and
 * failures return as error replies.
 */
#include "shell/shell_calls.h"

#include <algorithm>
#include <optional>

#include "app/app_context.h"
#include "commands/args.h"
#include "commands/dispatcher.h"
#include "core/json_members.h"
#include "shell/gtk_desktop.h"

namespace orvik::shell {

Reply run_shell_call(std::string_view name, const nlohmann::json& args, const std::vector<std::string>& unreadable,
                     GtkDesktop& desktop, const AppContext& context) {
  auto text_arg = [&args](const char* key) { return string_member_or(args, key, ""); };
  // The one argument these calls read.
  auto unreadable_title = [&]() -> std::optional<ErrorText> {
    if (std::find(unreadable.begin(), unreadable.end(), "title") == unreadable.end()) return std::nullopt;
    // "plugin:window|set_title" gives "set_title". Without a bar, npos + 1 wraps to 0 and the
    // whole name is kept.
    std::string_view command = name.substr(name.find('|') + 1);
    return fail("invalid args `title` for command `" + std::string(command) +
                "`: " + std::string(kLoneSurrogateReason));
  };
  auto status_reply = [](Status status) -> Reply {
    if (!status.ok()) return fail(status.error());
    return nlohmann::json(nullptr);
  };
  if (name == "plugin:app|version") return nlohmann::json(context.version);
  if (name == "plugin:app|name") return nlohmann::json(context.product_name);
  if (name == "plugin:app|identifier") return nlohmann::json(context.identifier);
  if (name == "plugin:window|minimize") return status_reply(desktop.minimize("main"));
  if (name == "plugin:window|set_title") {
    // Tested before the type check, so a title with a lone surrogate is refused with its own
    // reason.
    if (auto refused = unreadable_title()) return *refused;
    if (!args.is_object() || !args.contains("title") || !args["title"].is_string())
      return fail("invalid args `title` for command `set_title`: expected a string");
    return status_reply(desktop.set_title("main", text_arg("title")));
  }
  if (name == "plugin:dialog|open") {
    if (auto refused = unreadable_title()) return *refused;
    auto chosen = desktop.pick_file(text_arg("title"));
    if (!chosen.ok()) return fail(chosen.error());
    // No chosen file is a successful reply of null, not an error.
    return chosen.value() ? nlohmann::json(*chosen.value()) : nlohmann::json(nullptr);
  }
  // A name that was admitted but has no branch above gets the dispatcher's text for unknown
  // commands.
  return fail(Dispatcher::not_found_text(name));
}

}  // namespace orvik::shell
