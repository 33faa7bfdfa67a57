#pragma once
// How many WebGL contexts the page holds, for tests that count them: a user
// script of the driver's own, run at document start in the page's world,
// remembers (weakly) every WebGL context the page makes. A test reads
//   window.__driverWebglCensus()  ->  {made, live, lost}
// where live counts the contexts not lost and not yet collected, in the page
// or out of it, and lost those lost and not yet collected.
#include <webkit2/webkit2.h>

namespace orvik::test {

// For every document `view` loads from now on.
void install_webgl_census(WebKitWebView* view);

}  // namespace orvik::test
