#pragma once
#include <functional>
#include <vector>

#include "app/app_context.h"
#include "commands/command.h"

typedef struct _WebKitWebView WebKitWebView;

namespace orvik::shell {

// Runs on the window thread once the main window's web view exists, before
// its page starts loading (test builds only).
using WebViewHook = std::function<void(WebKitWebView*)>;
// Changes the application context once it is built (test builds only).
using ContextHook = std::function<void(AppContext&)>;

// The program: the console's log, the application context on its own thread,
// the one console of the session bus (shell/console_application), the window,
// setup, the dispatcher and the main loop. Returns only on start-up failures
// (101) or for a second start (0); otherwise the process ends through the
// shell. `extra_commands` joins the command table (test
// builds only).
int run(int argc, char** argv, std::vector<CommandSpec> extra_commands = {}, WebViewHook on_web_view = {},
        ContextHook edit_context = {});

}  // namespace orvik::shell
