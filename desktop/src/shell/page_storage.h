#pragma once
// Where WebKit keeps the page's browser storage (local storage, databases):
// the console's data folder, $XDG_DATA_HOME/<identifier>, where WebKit kept
// it unasked. The page keeps there what takes an interview back after a
// quit, so the folder is claimed this user's own (0700, no link) on a path
// no one else could change under it before WebKit is told to use it; where
// it cannot be, the page keeps nothing beyond the run.
#include <webkit2/webkit2.h>

namespace orvik {
class App;
}

namespace orvik::shell {

// A data manager over that folder, or one that keeps nothing when the folder
// cannot be had (the shell log says so). The caller owns the reference.
WebKitWebsiteDataManager* page_website_data(const App& app);

}  // namespace orvik::shell
