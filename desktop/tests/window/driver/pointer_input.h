#pragma once
// The pointer as the display server would move and press it: GDK motion and
// button events handed to the web view, so the page sees trusted events with
// a user's activation (an audio context or a microphone may start from them),
// at a point given in the view's coordinates.
#include <gtk/gtk.h>

#include <string>

namespace orvik::test {

enum class PointerAction { Click, Press, Release, Move };

// From now on the view sees only the pointer moved here. Windows of tests run
// side by side share one display, and one mapped under the display's own
// pointer sends this view crossing and motion events the page takes for a
// person's hand: a held button left, a hover gone.
void take_pointer(GtkWidget* view);

// Moves the pointer to (x, y) and presses, releases or clicks the primary
// button there, or only moves it there (a hover); the reason when it cannot
// (no window yet, a point outside).
std::string send_pointer(GtkWidget* view, double x, double y, PointerAction action);

}  // namespace orvik::test
