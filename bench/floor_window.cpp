// The real window's drawing floor: a GTK window of 1440 x 900 holding one
// WebKitGTK web view with WebGL on, as the console's main window has it, that
// loads the floor page given and nothing else, with the script that counts
// the frames WebGL draws (bench/floors/count_frames.js) run before the page's
// own. Each line on standard input asks for the frames drawn so far ("around":
// whether the page around the stage stands, 1 or 0), answered on standard
// output; the end of input closes the window.
//
//     floor_window URL COUNT_FRAMES_JS
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>

namespace {

void on_frames(GObject* view, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (value == nullptr) {
    std::printf("error %s\n", error->message);
    g_error_free(error);
  } else {
    std::printf("%.0f\n", jsc_value_to_double(value));
    g_object_unref(value);
  }
  std::fflush(stdout);
}

gboolean on_input(GIOChannel* input, GIOCondition, gpointer view) {
  gchar* line = nullptr;
  if (g_io_channel_read_line(input, &line, nullptr, nullptr, nullptr) != G_IO_STATUS_NORMAL) {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
  }
  const char* ask = g_str_has_prefix(line, "around") ? "window.__floorAround ? 1 : 0" : "window.__glFrames ?? 0";
  g_free(line);
  webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(view), ask, -1, nullptr, nullptr, nullptr, on_frames, nullptr);
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  gchar* count_frames = nullptr;
  if (argc != 3 || !g_file_get_contents(argv[2], &count_frames, nullptr, nullptr)) {
    std::fprintf(stderr, "usage: floor_window URL COUNT_FRAMES_JS\n");
    return 2;
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1440, 900);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitUserScript* script = webkit_user_script_new(count_frames, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  g_free(count_frames);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, nullptr));
  webkit_settings_set_enable_webgl(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)), TRUE);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  gtk_widget_show_all(window);
  GIOChannel* input = g_io_channel_unix_new(0);
  g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP), on_input, view);
  gtk_main();
  g_io_channel_unref(input);
  return 0;
}
