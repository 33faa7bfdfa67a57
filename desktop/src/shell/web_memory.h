#pragma once
// The web process's memory is held to a budget of the console's own. WebKit
// by default measures it against the machine's whole memory, so on a machine
// of many gigabytes it never let its caches go, and in a long session the
// page's process kept what each tab, reload and call had left behind.
#include <webkit2/webkit2.h>

namespace orvik::shell {

// A web context over `data` (its storage) whose web processes let their
// caches go above the budget.
WebKitWebContext* new_web_context(WebKitWebsiteDataManager* data);

}  // namespace orvik::shell
