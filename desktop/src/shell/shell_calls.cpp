#include "shell/shell_calls.h"

#include <algorithm>
#include <array>
#include <optional>

#include "app/app_context.h"
#include "commands/args.h"
#include "commands/dispatcher.h"
#include "core/json_members.h"
#include "shell/gtk_desktop.h"

namespace orvik::shell {

namespace {

constexpr std::string_view kPrefix = "plugin:";

struct Grant {
  std::string_view plugin;
  std::string_view command;  // "*": the plugin's whole default set
};

// The default sets of app, event, image, menu, path, resources, tray and
// webview; of window the read-only queries plus minimise and title; of
// dialog the open dialog only; notifications in full. Nothing of the updater.
constexpr std::array<Grant, 12> kGrants{{
    {"app", "*"},
    {"event", "*"},
    {"image", "*"},
    {"menu", "*"},
    {"path", "*"},
    {"resources", "*"},
    {"tray", "*"},
    {"webview", "*"},
    {"notification", "*"},
    {"window", "minimize"},
    {"window", "set_title"},
    {"dialog", "open"},
}};

// The window default set: queries, and toggling maximise.
bool window_default(std::string_view command) {
  static constexpr std::array<std::string_view, 29> kDefault{"get_all_windows",
                                                             "scale_factor",
                                                             "inner_position",
                                                             "outer_position",
                                                             "inner_size",
                                                             "outer_size",
                                                             "title",
                                                             "theme",
                                                             "current_monitor",
                                                             "primary_monitor",
                                                             "available_monitors",
                                                             "monitor_from_point",
                                                             "cursor_position",
                                                             "toggle_maximize",
                                                             "activity_name",
                                                             "scene_identifier",
                                                             "is_fullscreen",
                                                             "is_minimized",
                                                             "is_maximized",
                                                             "is_focused",
                                                             "is_decorated",
                                                             "is_resizable",
                                                             "is_maximizable",
                                                             "is_minimizable",
                                                             "is_closable",
                                                             "is_visible",
                                                             "is_enabled",
                                                             "is_always_on_top",
                                                             "internal_toggle_maximize"};
  for (std::string_view allowed : kDefault)
    if (command == allowed) return true;
  return false;
}

}  // namespace

bool is_shell_call(std::string_view name) { return name.starts_with(kPrefix); }

bool shell_call_allowed(std::string_view name) {
  if (!is_shell_call(name)) return false;
  std::string_view rest = name.substr(kPrefix.size());
  auto bar = rest.find('|');
  if (bar == std::string_view::npos) return false;
  std::string_view plugin = rest.substr(0, bar);
  std::string_view command = rest.substr(bar + 1);
  if (command.empty()) return false;
  if (plugin == "window" && window_default(command)) return true;
  for (const Grant& grant : kGrants)
    if (grant.plugin == plugin && (grant.command == "*" || grant.command == command)) return true;
  return false;
}

std::string acl_refusal_text(std::string_view name) { return "Command " + std::string(name) + " not allowed by ACL"; }

Reply run_shell_call(std::string_view name, const nlohmann::json& args, const std::vector<std::string>& unreadable,
                     GtkDesktop& desktop, const AppContext& context) {
  auto text_arg = [&args](const char* key) { return string_member_or(args, key, ""); };
  // The one argument these calls read.
  auto unreadable_title = [&]() -> std::optional<ErrorText> {
    if (std::find(unreadable.begin(), unreadable.end(), "title") == unreadable.end()) return std::nullopt;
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
    if (auto refused = unreadable_title()) return *refused;
    if (!args.is_object() || !args.contains("title") || !args["title"].is_string())
      return fail("invalid args `title` for command `set_title`: expected a string");
    return status_reply(desktop.set_title("main", text_arg("title")));
  }
  if (name == "plugin:dialog|open") {
    if (auto refused = unreadable_title()) return *refused;
    auto chosen = desktop.pick_file(text_arg("title"));
    if (!chosen.ok()) return fail(chosen.error());
    return chosen.value() ? nlohmann::json(*chosen.value()) : nlohmann::json(nullptr);
  }
  return fail(Dispatcher::not_found_text(name));
}

}  // namespace orvik::shell
