/*
 * Builds the top-level window with one web view filling it, and turns their signals into events
 * for a hook and calls on the desktop object. The constructor connects the signals and attaches
 * window and view to the desktop; load() then starts the page. `page_live_` follows each document:
 * a commit ends the one before and starts the next, and the loss of the web process ends it and
 * loads the page again. Navigations and permissions are decided by the app's own origin.
 * Destroying the window detaches the desktop and then ends the application.
 */
#include "shell/main_window.h"

#include <algorithm>

#include "shell/app_origin.h"
#include "shell/gtk_desktop.h"
#include "shell/view_input_method.h"

namespace orvik::shell {

namespace {

// The monitor a new window opens on: the one under the pointer, where window
// managers place it, else the primary one, else the first.
GdkMonitor* opening_monitor(GdkDisplay* display) {
  // Display, seat and pointer may each be missing; a null result leaves the caller with the
  // configured size.
  if (display == nullptr) return nullptr;
  GdkSeat* seat = gdk_display_get_default_seat(display);
  if (GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr) {
    int x = 0;
    int y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    if (GdkMonitor* under = gdk_display_get_monitor_at_point(display, x, y)) return under;
  }
  if (GdkMonitor* primary = gdk_display_get_primary_monitor(display)) return primary;
  return gdk_display_get_n_monitors(display) > 0 ? gdk_display_get_monitor(display, 0) : nullptr;
}

}  // namespace

MainWindow::MainWindow(const WindowConfig& config, WebKitWebContext* context, WebKitUserContentManager* content,
                       GdkPixbuf* icon, GtkDesktop& desktop)
    : desktop_(desktop) {
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window_, config.title.c_str());
  // The size wanted, within the work area of the monitor the window opens on;
  // so is the minimum, or a screen smaller than it could not show the whole window.
  GdkRectangle area{0, 0, config.width, config.height};
  if (GdkMonitor* monitor = opening_monitor(gdk_display_get_default())) gdk_monitor_get_workarea(monitor, &area);
  // A window of 1400x900 on a work area of 1366x728 opens at 1366x728, and a minimum of 1000x800
  // becomes 1000x728.
  gtk_window_set_default_size(window_, std::min(config.width, area.width), std::min(config.height, area.height));
  GdkGeometry hints{};
  hints.min_width = std::min(config.min_width, area.width);
  hints.min_height = std::min(config.min_height, area.height);
  gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
  if (icon != nullptr) gtk_window_set_icon(window_, icon);

  // Context and content manager can be set only at construction, so they are passed as properties
  // here.
  view_ = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  // This only makes media capture available to the page; on_permission() still decides each
  // request.
  webkit_settings_set_enable_media_stream(settings, TRUE);
  webkit_settings_set_enable_webaudio(settings, TRUE);
  webkit_settings_set_enable_webgl(settings, TRUE);
  use_window_input_method(view_);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));

  // The handlers get a bare `this`, so this object must outlive the window and the view.
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this);
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(on_focus), this);
  g_signal_connect(window_, "focus-out-event", G_CALLBACK(on_focus), this);
  g_signal_connect(window_, "key-press-event", G_CALLBACK(on_key_press), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view_, "permission-request", G_CALLBACK(on_permission), nullptr);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  // "create" is left unhandled: no new web view ever comes into being.
  desktop_.attach(window_, view_);
}

// The address is kept, since on_web_process_terminated() builds the restart address from it.
void MainWindow::load(const std::string& url) {
  url_ = url;
  webkit_web_view_load_uri(view_, url.c_str());
}

void MainWindow::present() { gtk_widget_show_all(GTK_WIDGET(window_)); }

void MainWindow::fire(MainWindowEvent event) {
  if (hook_) hook_(event);
}

// Ends each page once. When the web process dies this runs, and the commit of the restarted page
// calls it again, but `page_live_` is false by then and nothing is reported twice. The first
// commit of all likewise ends nothing.
void MainWindow::end_page() {
  if (!page_live_) return;
  page_live_ = false;
  desktop_.page_ended();
  fire(MainWindowEvent{MainWindowEventKind::PageEnded});
}

// `minimized` stays empty while the window has no GdkWindow yet: unknown, not false.
void MainWindow::notify_resized() {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
  std::optional<bool> minimized;
  if (gdk != nullptr) minimized = (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ICONIFIED) != 0;
  fire(MainWindowEvent{MainWindowEventKind::Resized, minimized});
}

// The hook runs within this call, and its callback writes to a local by reference, so it must ask
// to keep the window open before it returns. TRUE stops GTK from destroying the window; FALSE
// leads on to on_destroy().
gboolean MainWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  bool keep_open = false;
  static_cast<MainWindow*>(self)->fire(
      MainWindowEvent{MainWindowEventKind::CloseRequested, std::nullopt, [&keep_open] { keep_open = true; }});
  return keep_open ? TRUE : FALSE;
}

void MainWindow::on_destroy(GtkWidget*, gpointer self) {
  auto* window = static_cast<MainWindow*>(self);
  // Detached before the hook runs, so whatever the hook calls finds no window instead of one being
  // destroyed.
  window->desktop_.detach();
  window->fire(MainWindowEvent{MainWindowEventKind::Destroyed});
  // With its only window gone the application ends.
  window->desktop_.exit(window->desktop_.exit_code());
}

// GTK sends this for moves and resizes alike, so the last geometry tells them apart. A change of
// both counts as a resize: from 800x600 at 0,0 to 900x600 at 10,0 fires Resized and no Moved.
gboolean MainWindow::on_configure(GtkWidget*, GdkEventConfigure* event, gpointer self) {
  auto* window = static_cast<MainWindow*>(self);
  if (event->width != window->width_ || event->height != window->height_) {
    window->width_ = event->width;
    window->height_ = event->height;
    window->notify_resized();
  } else if (event->x != window->x_ || event->y != window->y_) {
    window->fire(MainWindowEvent{MainWindowEventKind::Moved});
  }
  window->x_ = event->x;
  window->y_ = event->y;
  return FALSE;
}

// Minimizing need not change the size, so on_configure() cannot be relied on to report it.
gboolean MainWindow::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  if (event->changed_mask & GDK_WINDOW_STATE_ICONIFIED) static_cast<MainWindow*>(self)->notify_resized();
  return FALSE;
}

// Serves focus-in and focus-out alike; the event fired does not say which it was.
gboolean MainWindow::on_focus(GtkWidget*, GdkEventFocus*, gpointer self) {
  static_cast<MainWindow*>(self)->fire(MainWindowEvent{MainWindowEventKind::FocusChanged});
  return FALSE;
}

gboolean MainWindow::on_key_press(GtkWidget*, GdkEventKey* event, gpointer self) {
  // Ahead of the page, which never sees these keys: a reload works even
  // when no page is left to take them.
  GdkModifierType held = static_cast<GdkModifierType>(event->state & gtk_accelerator_get_default_mod_mask());
  // The mask leaves out Caps Lock and Num Lock, so F5 with Num Lock on still has `held` at 0. Caps
  // Lock turns the key into GDK_KEY_R, hence both letters. Ctrl+Shift+R holds two modifiers, does
  // not match and goes on to the page.
  bool reload = (event->keyval == GDK_KEY_F5 && held == 0) ||
                (held == GDK_CONTROL_MASK && (event->keyval == GDK_KEY_r || event->keyval == GDK_KEY_R));
  if (!reload) return FALSE;
  webkit_web_view_reload(static_cast<MainWindow*>(self)->view_);
  return TRUE;
}

gboolean MainWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                      gpointer) {
  // TRUE tells WebKit the decision is made; FALSE leaves the other kinds, such as responses, to
  // its default handling.
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      WebKitNavigationAction* action =
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      if (is_app_uri(uri)) {
        webkit_policy_decision_use(decision);
      } else if (is_app_blob_uri(uri)) {
        // the page's own bytes (a link with a download name): saved, never shown
        webkit_policy_decision_download(decision);
      } else {
        webkit_policy_decision_ignore(decision);
      }
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: webkit_policy_decision_ignore(decision); return TRUE;
    default: return FALSE;
  }
}

gboolean MainWindow::on_permission(WebKitWebView* view, WebKitPermissionRequest* request, gpointer) {
  // The microphone (and only media capture) for the app's own page.
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request) && is_app_uri(webkit_web_view_get_uri(view)) &&
      !webkit_user_media_permission_is_for_display_device(WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request))) {
    webkit_permission_request_allow(request);
  } else {
    // Screen capture arrives as the same request type as the microphone but is denied here, like
    // every other kind of request.
    webkit_permission_request_deny(request);
  }
  return TRUE;
}

void MainWindow::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  // Until the commit the old document is still the one shown, so the earlier load events must not
  // end it.
  if (event != WEBKIT_LOAD_COMMITTED) return;
  // WebKit tells of the commit before the new document runs a script.
  auto* window = static_cast<MainWindow*>(self);
  // The old page ends first: that drops its standing request, so the scripts released below and
  // the new page's requests meet a channel already counting the new document.
  window->end_page();
  window->page_live_ = true;
  // Held scripts are meant for the app's page, so a document from elsewhere does not release them.
  if (is_app_uri(webkit_web_view_get_uri(view))) window->desktop_.page_committed();
}

void MainWindow::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self) {
  auto* window = static_cast<MainWindow*>(self);
  if (window->desktop_.view() == nullptr) return;  // the window is going
  window->end_page();
  // Otherwise the view stays white: nothing of a dead page loads itself again.
  std::string url = window->url_ + "?" + kViewRestartedQuery;
  // `url_` must have no query of its own, since one is appended here. It stays unchanged, so a
  // second restart does not add the marker twice.
  webkit_web_view_load_uri(window->view_, url.c_str());
}

}  // namespace orvik::shell
