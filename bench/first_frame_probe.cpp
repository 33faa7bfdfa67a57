// Preloaded (LD_PRELOAD) into the start-up benchmark's console and its floor
// alike: watches the first top-level window shown and, after each frame GTK
// paints it, reads the window's pixels back from the display. The first frame
// not of one colour is written to ORVIK_FIRST_FRAME_LOG as "paint NS", the
// first holding the page's content (text and pictures: many colours) as
// "content NS", the first load asked of a web view as "load NS", NS the monotonic clock's nanoseconds; then it lets go
// (or, with ORVIK_FIRST_FRAME_EXIT=content or =load, ends the process there, for a profile of the work up to it).
#include <dlfcn.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <bitset>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string_view>
#include <utility>

namespace {

// Colours counted 5 bits a channel; this many tell text and pictures from a
// background with a shape or two on it.
constexpr std::size_t kContentColours = 64;

enum class Seen { nothing, paint, content };
Seen seen = Seen::nothing;
bool watching = false;

void note(const char* what) {
  const char* path = std::getenv("ORVIK_FIRST_FRAME_LOG");
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  if (FILE* log = path ? std::fopen(path, "a") : nullptr) {
    std::fprintf(log, "%s %lld\n", what, static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    std::fclose(log);
  }
}

std::size_t colours_of(GdkPixbuf* pixels) {
  auto counted = std::make_unique<std::bitset<1 << 15>>();
  const int width = gdk_pixbuf_get_width(pixels), height = gdk_pixbuf_get_height(pixels);
  const int stride = gdk_pixbuf_get_rowstride(pixels), step = gdk_pixbuf_get_n_channels(pixels);
  const guchar* bytes = gdk_pixbuf_read_pixels(pixels);
  std::size_t colours = 0;
  for (int y = 0; y < height; ++y) {
    const guchar* p = bytes + static_cast<std::ptrdiff_t>(y) * stride;
    for (int x = 0; x < width; ++x, p += step) {
      const unsigned key = (p[0] >> 3) << 10 | (p[1] >> 3) << 5 | p[2] >> 3;
      if (!counted->test(key)) {
        counted->set(key);
        if (++colours >= kContentColours) return colours;
      }
    }
  }
  return colours;
}

void on_after_paint(GdkFrameClock* clock, gpointer window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  if (gdk == nullptr) return;
  GdkPixbuf* pixels = gdk_pixbuf_get_from_window(gdk, 0, 0, gdk_window_get_width(gdk), gdk_window_get_height(gdk));
  if (pixels == nullptr) return;
  const std::size_t colours = colours_of(pixels);
  g_object_unref(pixels);
  if (colours > 1 && seen == Seen::nothing) {
    seen = Seen::paint;
    note("paint");
  }
  if (colours >= kContentColours) {
    if (seen == Seen::nothing) note("paint");
    seen = Seen::content;
    note("content");
    // for a profile of the work up to here alone
    const char* exit_at = std::getenv("ORVIK_FIRST_FRAME_EXIT");
    if (exit_at != nullptr && std::string_view(exit_at) == "content") std::_Exit(0);
    g_signal_handlers_disconnect_by_func(clock, reinterpret_cast<gpointer>(&on_after_paint), window);
  }
}

void on_realize(GtkWidget* window, gpointer) {
  GdkFrameClock* clock = gdk_window_get_frame_clock(gtk_widget_get_window(window));
  g_signal_connect(clock, "after-paint", G_CALLBACK(on_after_paint), window);
}

}  // namespace

// When the page's load is asked for: what comes before it is the program's own start.
extern "C" __attribute__((visibility("default"))) void webkit_web_view_load_uri(WebKitWebView* view, const gchar* uri) {
  using LoadUri = void (*)(WebKitWebView*, const gchar*);
  static const auto real = reinterpret_cast<LoadUri>(dlsym(RTLD_NEXT, "webkit_web_view_load_uri"));
  static bool noted = false;
  if (!std::exchange(noted, true)) note("load");
  const char* exit_at = std::getenv("ORVIK_FIRST_FRAME_EXIT");
  if (exit_at != nullptr && std::string_view(exit_at) == "load") std::_Exit(0);
  real(view, uri);
}

extern "C" __attribute__((visibility("default"))) void gtk_widget_show_all(GtkWidget* widget) {
  using ShowAll = void (*)(GtkWidget*);
  static const auto real = reinterpret_cast<ShowAll>(dlsym(RTLD_NEXT, "gtk_widget_show_all"));
  if (!watching && GTK_IS_WINDOW(widget) && gtk_window_get_window_type(GTK_WINDOW(widget)) == GTK_WINDOW_TOPLEVEL) {
    watching = true;
    if (gtk_widget_get_realized(widget))
      on_realize(widget, nullptr);
    else
      g_signal_connect_after(widget, "realize", G_CALLBACK(on_realize), nullptr);
  }
  real(widget);
}
