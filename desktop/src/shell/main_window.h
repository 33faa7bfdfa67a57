#pragma once
// The main window: a GTK window holding the web view, navigation locked to
// the app origin (the page's own object URLs become downloads), no new
// windows, the microphone for the app origin only, and its events handed to
// one hook; what is typed goes through GTK's input method on the window's
// own X window (view_input_method.h). A page whose web process ended is
// loaded again; F5 and Ctrl+R reload it. Either way the page before ends
// once, before the next document runs anything.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>

#include "app/app_context.h"
#include "startup/window_events.h"

namespace orvik::shell {

class GtkDesktop;

class MainWindow {
 public:
  using Hook = std::function<void(const MainWindowEvent&)>;

  MainWindow(const WindowConfig& config, WebKitWebContext* context, WebKitUserContentManager* content, GdkPixbuf* icon,
             GtkDesktop& desktop);
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  void set_hook(Hook hook) { hook_ = std::move(hook); }
  void load(const std::string& url);
  void present();

 private:
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer self);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self);
  static gboolean on_focus(GtkWidget*, GdkEventFocus*, gpointer self);
  static gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer);
  static gboolean on_permission(WebKitWebView* view, WebKitPermissionRequest* request, gpointer);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self);

  void fire(MainWindowEvent event);
  void notify_resized();
  // What the document on screen holds goes with it, once.
  void end_page();

  GtkDesktop& desktop_;
  GtkWindow* window_;
  WebKitWebView* view_;
  Hook hook_;
  std::string url_;         // the page as first loaded
  bool page_live_ = false;  // a document is on screen and not yet ended
  int width_ = 0;
  int height_ = 0;
  int x_ = 0;
  int y_ = 0;
};

}  // namespace orvik::shell
