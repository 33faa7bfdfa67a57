/*
 * Builds synthetic GDK events and hands them straight to the web view. take_pointer() installs a
 * filter that swallows pointer events, and deliver() raises a flag that lets ours through it.
 * send_pointer() checks the point, then delivers a motion and after it the button events the
 * action needs.
 */
#include "driver/pointer_input.h"

namespace orvik::test {

namespace {

// The caller owns the event. Root coordinates are the window's origin plus the point: an origin of
// (100, 50) and a point of (10, 20) give (110, 70).
GdkEvent* pointer_event(GdkEventType type, GdkWindow* window, GdkDevice* device, double x, double y) {
  GdkEvent* event = gdk_event_new(type);
  int origin_x = 0, origin_y = 0;
  gdk_window_get_origin(window, &origin_x, &origin_y);
  if (type == GDK_MOTION_NOTIFY) {
    // The event needs its own reference to the window, because gdk_event_free() drops one.
    event->motion.window = GDK_WINDOW(g_object_ref(window));
    event->motion.time = GDK_CURRENT_TIME;
    event->motion.x = x;
    event->motion.y = y;
    event->motion.x_root = origin_x + x;
    event->motion.y_root = origin_y + y;
    event->motion.state = 0;
  } else {
    event->button.window = GDK_WINDOW(g_object_ref(window));
    event->button.time = GDK_CURRENT_TIME;
    event->button.x = x;
    event->button.y = y;
    event->button.x_root = origin_x + x;
    event->button.y_root = origin_y + y;
    event->button.button = 1;
    // GDK reports the state just before the event: no button held at a press, button 1 held at its
    // release.
    event->button.state = type == GDK_BUTTON_RELEASE ? GDK_BUTTON1_MASK : 0;
  }
  gdk_event_set_device(event, device);
  gdk_event_set_source_device(event, device);
  return event;
}

// True only while gtk_widget_event() runs, which is synchronous, so unless_ours() can tell our
// events from the display's.
bool delivering = false;

void deliver(GtkWidget* view, GdkEvent* event) {
  delivering = true;
  gtk_widget_event(view, event);
  delivering = false;
  gdk_event_free(event);
}

// Handled, so it goes no further, unless it is one of ours.
gboolean unless_ours(GtkWidget*, GdkEvent*, gpointer) { return delivering ? FALSE : TRUE; }

}  // namespace

// Handlers connected here run before the widget class's own, and returning TRUE stops the event
// before the view acts on it.
void take_pointer(GtkWidget* view) {
  for (const char* signal : {"motion-notify-event", "enter-notify-event", "leave-notify-event", "button-press-event",
                             "button-release-event", "scroll-event"})
    g_signal_connect(view, signal, G_CALLBACK(unless_ours), nullptr);
}

std::string send_pointer(GtkWidget* view, double x, double y, PointerAction action) {
  GdkWindow* window = gtk_widget_get_window(view);
  if (window == nullptr) return "the web view has no window yet";
  int width = gtk_widget_get_allocated_width(view), height = gtk_widget_get_allocated_height(view);
  // The far edges are outside: an 800x600 view takes (799, 599) but not (800, 599).
  if (x < 0 || y < 0 || x >= width || y >= height)
    return "the point is outside the web view (" + std::to_string(width) + "x" + std::to_string(height) + ")";
  GdkDevice* device = gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(view)));
  // The motion comes first so that the page's hover is at the point before a button changes there.
  deliver(view, pointer_event(GDK_MOTION_NOTIFY, window, device, x, y));
  if (action == PointerAction::Move) return "";
  // Click is neither Release nor Press, so it passes both tests and sends a press and then a
  // release.
  if (action != PointerAction::Release) deliver(view, pointer_event(GDK_BUTTON_PRESS, window, device, x, y));
  if (action != PointerAction::Press) deliver(view, pointer_event(GDK_BUTTON_RELEASE, window, device, x, y));
  return "";
}

}  // namespace orvik::test
