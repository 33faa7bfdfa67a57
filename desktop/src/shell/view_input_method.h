#pragma once
// The web view's input method: GTK's own (GTK_IM_MODULE, else the one GTK
// picks for the locale), on the main window's X window. WebKit's would hand
// it the web view's window; the X input method (GTK's pick for zh, ja, ko and
// th) needs an X window to work on and made that one a window of the X
// server's, which then covered the view: the screen kept its last frame
// while the page went on behind it.
#include <webkit2/webkit2.h>

namespace orvik::shell {

// From now on what is typed into `view` goes through GTK's input method on
// the X window of the window `view` is in.
void use_window_input_method(WebKitWebView* view);

}  // namespace orvik::shell
